#pragma once
#include <stdexcept>
#include <string>

namespace varnok {

// The file-error codes the error box knows by name. 2 to 5 are the numbers
// Windows gives these failures; the other systems' file layers map theirs
// onto them. 100 and 101 are no system's numbers.
inline constexpr int kFileErrorNotFound = 2;
inline constexpr int kFileErrorBadName = 3;
inline constexpr int kFileErrorTooManyOpen = 4;
inline constexpr int kFileErrorAccessDenied = 5;
inline constexpr int kFileErrorShortRead = 100;
inline constexpr int kFileErrorShortWrite = 101;

// A failure of the load file. The code is the system's error number as the
// file layer maps it to the program's file-error codes (2 missing, 3 bad name,
// 4 too many open files, 5 access denied, 100 short read, 101 short write or
// full disk, otherwise the system's own number).
class FileError : public std::runtime_error {
public:
    explicit FileError(int code);
    int code() const { return code_; }

private:
    int code_;
};

// The text of the error box for a code, with its closing full stop,
// e.g. "File not found." or "I/O error 21.".
std::string FileErrorText(int code);

}  // namespace varnok
