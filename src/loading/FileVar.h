#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok {

// The load file: a file of single bytes opened for reading and writing.
// Positions count from 0. Every failure throws FileError with its kind and
// the system's own error number. Each system's file layer implements it.
class FileVar {
public:
    FileVar() = default;
    FileVar(const FileVar&) = delete;
    FileVar& operator=(const FileVar&) = delete;
    ~FileVar() { CloseQuietly(); }

    // Opens an existing ordinary file for reading and writing; path is UTF-8.
    // A folder or a device is refused as access denied.
    void Open(const std::string& path);
    // Opens an existing ordinary file for reading only (a file that is only
    // looked at, never loaded); writing to it then fails.
    void OpenForReading(const std::string& path);
    bool IsOpen() const { return handle_ != kNoFile; }

    std::int64_t Size();
    // Reads the byte at the current position and advances.
    std::uint8_t Read() {
        std::uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    // Reads n bytes from the current position and advances.
    void Read(std::uint8_t* data, std::size_t n);
    // Writes bytes at the current position and advances; the bytes go to the
    // file in one call.
    void Write(const std::uint8_t* data, std::size_t n);
    void Seek(std::int64_t position);
    // Forces what was written onto the disk.
    void Flush();
    void Close();
    // Closes without reporting a failure (for clean-up after an error).
    void CloseQuietly();

private:
    void OpenAs(const std::string& path, bool forWriting);
    // The system's handle of the open file, as the file layer stores it.
    static constexpr std::intptr_t kNoFile = -1;
    std::intptr_t handle_ = kNoFile;
    std::int64_t position_ = 0;
};

}  // namespace varnok
