#pragma once
#include <stdexcept>
#include <string>

namespace varnok {

// What went wrong with the load file, as the error box names it. Each
// system's file layer maps its own error numbers onto these kinds; an error
// that none of them names keeps the system's number and is shown as
// "I/O error N.".
enum class FileErrorKind {
    NotFound,      // "File not found"
    BadName,       // "Invalid filename"
    TooManyOpen,   // "Too many open files"
    AccessDenied,  // "File access denied"
    ShortRead,     // "Read beyond end of file": a read got fewer bytes than asked for
    ShortWrite,    // "Disk full": a write put fewer bytes than asked for, or no room
    SystemError,   // "I/O error N", N the system's own error number
};

// A failure of the load file: its kind and, where the system reported it,
// the system's own error number (errno, GetLastError; 0 when the program
// itself found the fault).
class FileError : public std::runtime_error {
public:
    explicit FileError(FileErrorKind kind, int systemCode = 0);
    FileErrorKind kind() const { return kind_; }
    int systemCode() const { return systemCode_; }

private:
    FileErrorKind kind_;
    int systemCode_;
};

// The text of the error box, with its closing full stop, e.g.
// "File not found." or, for an error of the system that no kind names,
// "I/O error 21.".
std::string FileErrorText(FileErrorKind kind, int systemCode);
std::string FileErrorText(const FileError& error);

// The number the error box's table gives a kind (2 to 5, 100, 101); for
// SystemError the system's own number.
int FileErrorTableCode(FileErrorKind kind, int systemCode);

}  // namespace varnok
