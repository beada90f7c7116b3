#pragma once
#include "loading/FileError.h"

namespace varnok::win32 {

// The file error a system error number (GetLastError) stands for: the
// numbers 2 to 5 that the error box names, the end of a file (a short read)
// and a full disk (a short write); any other keeps its number.
FileError FileErrorFromLastError(unsigned long err);

}  // namespace varnok::win32
