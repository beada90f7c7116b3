#include "loading/FileError.h"

namespace varnok {

namespace {
std::string TextOf(int code) {
    switch (code) {
        case kFileErrorNotFound:
            return "File not found";
        case kFileErrorBadName:
            return "Invalid filename";
        case kFileErrorTooManyOpen:
            return "Too many open files";
        case kFileErrorAccessDenied:
            return "File access denied";
        case kFileErrorShortRead:
            return "Read beyond end of file";
        case kFileErrorShortWrite:
            return "Disk full";
        default:
            return "I/O error " + std::to_string(code);
    }
}
}  // namespace

FileError::FileError(int code) : std::runtime_error(TextOf(code)), code_(code) {}

std::string FileErrorText(int code) { return TextOf(code) + "."; }

}  // namespace varnok
