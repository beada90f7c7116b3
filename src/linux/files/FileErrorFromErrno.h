#pragma once

namespace varnok::posix {

// Maps an errno value to the program's file-error code: the codes the error
// box knows by name where a POSIX error means the same, otherwise the number
// itself.
int FileErrorCodeFromErrno(int err);

}  // namespace varnok::posix
