#include "loading/FileError.h"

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

std::string FileErrorText(int code) { return TextOf(code) + "."; }

}  // namespace varnok
