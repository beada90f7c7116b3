#include "loading/FileError.h"

#include <cerrno>

namespace varnok {

namespace {
std::string TextOf(int code) {
    switch (code) {
        case 2:
            return "File not found";
        case 3:
            return "Invalid filename";
        case 4:
            return "Too many open files";
        case 5:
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

int FileErrorCodeFromErrno(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:  // a folder on the way is missing or is a file
            return 2;
        case ENAMETOOLONG:
        case EINVAL:
        case ELOOP:
            return 3;
        case EMFILE:
        case ENFILE:
            return 4;
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY:
        case EISDIR:  // a folder chosen as the load file: not a file to load
            return 5;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return kFileErrorShortWrite;
        default:
            return err;
    }
}

std::string FileErrorText(int code) { return TextOf(code) + "."; }

}  // namespace varnok
