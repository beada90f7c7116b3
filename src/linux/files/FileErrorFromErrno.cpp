#include "linux/files/FileErrorFromErrno.h"

#include <cerrno>

namespace varnok::posix {

namespace {

FileErrorKind KindOf(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a folder on the way is missing or is a file
            return FileErrorKind::NotFound;
        case ENAMETOOLONG:
        case EINVAL:  // a name the file system cannot hold (vfat)
        case ELOOP:
            return FileErrorKind::BadName;
        case EMFILE:
        case ENFILE:
            return FileErrorKind::TooManyOpen;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:  // a folder chosen as the load file: not a file to load
            return FileErrorKind::AccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileErrorKind::ShortWrite;
        default:
            return FileErrorKind::SystemError;
    }
}

}  // namespace

FileError FileErrorFromErrno(int err) { return FileError(KindOf(err), err); }

}  // namespace varnok::posix
