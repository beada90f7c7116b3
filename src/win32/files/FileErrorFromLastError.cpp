#include "win32/files/FileErrorFromLastError.h"

#include <windows.h>

#include "loading/FileError.h"

namespace varnok::win32 {

int FileErrorCodeFromLastError(unsigned long err) {
    switch (err) {
        case ERROR_HANDLE_EOF:
            return kFileErrorShortRead;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return kFileErrorShortWrite;
        default:
            return static_cast<int>(err);
    }
}

}  // namespace varnok::win32
