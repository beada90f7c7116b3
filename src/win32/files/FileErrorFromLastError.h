#pragma once

namespace varnok::win32 {

// Maps a system error number (GetLastError) to the program's file-error
// code: the system's own number, whose 2 to 5 the error box knows by name,
// but for the end of a file (a short read) and a full disk (a short write).
int FileErrorCodeFromLastError(unsigned long err);

}  // namespace varnok::win32
