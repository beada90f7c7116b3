#include "linux/files/FileErrorFromErrno.h"

#include <cerrno>

#include "loading/FileError.h"

namespace varnok::posix {

int FileErrorCodeFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a folder on the way is missing or is a file
            return kFileErrorNotFound;
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
            return kFileErrorBadName;
        case EMFILE:
        case ENFILE:
            return kFileErrorTooManyOpen;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:  // a folder chosen as the load file: not a file to load
            return kFileErrorAccessDenied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kFileErrorShortWrite;
        default:
            return err;
    }
}

}  // namespace varnok::posix
