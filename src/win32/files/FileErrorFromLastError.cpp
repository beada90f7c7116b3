/*
 * Sorts a Windows error number into a FileErrorKind and keeps the number itself beside it in the
 * FileError.
 */
#include "win32/files/FileErrorFromLastError.h"

#include <windows.h>

namespace varnok::win32 {

namespace {

FileErrorKind KindOf(unsigned long err) {
    switch (err) {
        case ERROR_FILE_NOT_FOUND:
            return FileErrorKind::NotFound;
        // A missing folder on the way to the file counts as a bad name, not as a missing file.
        case ERROR_PATH_NOT_FOUND:
            return FileErrorKind::BadName;
        case ERROR_TOO_MANY_OPEN_FILES:
            return FileErrorKind::TooManyOpen;
        case ERROR_ACCESS_DENIED:
            return FileErrorKind::AccessDenied;
        case ERROR_HANDLE_EOF:
            return FileErrorKind::ShortRead;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return FileErrorKind::ShortWrite;
        // ERROR_SHARING_VIOLATION, for one, lands here and stays recognisable by its number, 32.
        default:
            return FileErrorKind::SystemError;
    }
}

}  // namespace

FileError FileErrorFromLastError(unsigned long err) {
    return FileError(KindOf(err), static_cast<int>(err));
}

}  // namespace varnok::win32
