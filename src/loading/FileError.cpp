/*
 * Turns a load file failure into the words and the number of the error box. TextOf supplies the
 * words both for the exception's what(), without a full stop, and for FileErrorText, which adds
 * it, so the two agree. In both switches SystemError breaks out to the line below, where the
 * system's own number is used.
 */
#include "loading/FileError.h"

namespace varnok {

namespace {

// The box's text without its full stop.
std::string TextOf(FileErrorKind kind, int systemCode) {
    switch (kind) {
        case FileErrorKind::NotFound:
            return "File not found";
        case FileErrorKind::BadName:
            return "Invalid filename";
        case FileErrorKind::TooManyOpen:
            return "Too many open files";
        case FileErrorKind::AccessDenied:
            return "File access denied";
        case FileErrorKind::ShortRead:
            return "Read beyond end of file";
        case FileErrorKind::ShortWrite:
            return "Disk full";
        case FileErrorKind::SystemError:
            break;
    }
    // For SystemError, code 21 gives "I/O error 21"; the named kinds return above and leave
    // systemCode out of the text.
    return "I/O error " + std::to_string(systemCode);
}

}  // namespace

FileError::FileError(FileErrorKind kind, int systemCode)
    : std::runtime_error(TextOf(kind, systemCode)), kind_(kind), systemCode_(systemCode) {}

std::string FileErrorText(FileErrorKind kind, int systemCode) {
    return TextOf(kind, systemCode) + ".";
}

std::string FileErrorText(const FileError& error) {
    return FileErrorText(error.kind(), error.systemCode());
}

int FileErrorTableCode(FileErrorKind kind, int systemCode) {
    switch (kind) {
        case FileErrorKind::NotFound:
            return 2;
        case FileErrorKind::BadName:
            return 3;
        case FileErrorKind::TooManyOpen:
            return 4;
        case FileErrorKind::AccessDenied:
            return 5;
        case FileErrorKind::ShortRead:
            return 100;
        case FileErrorKind::ShortWrite:
            return 101;
        case FileErrorKind::SystemError:
            break;
    }
    // SystemError with code 21 gives 21, whereas NotFound gives 2 whatever systemCode holds.
    return systemCode;
}

}  // namespace varnok
