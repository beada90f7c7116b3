#pragma once
#include "loading/FileError.h"

namespace varnok::posix {

// The file error an errno value stands for: the kinds the error box names
// where a POSIX error means the same (a missing file, refused access, too
// many open files, a bad name, no room left), otherwise the system's error
// with its own number ("I/O error 5." for EIO).
FileError FileErrorFromErrno(int err);

}  // namespace varnok::posix
