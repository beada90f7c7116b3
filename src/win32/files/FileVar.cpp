#include "loading/FileVar.h"

#include <windows.h>

#include "loading/FileError.h"
#include "win32/files/FileErrorFromLastError.h"
#include "win32/text/WideText.h"

// The Win32 file layer: the handle is a file HANDLE, paths are UTF-8 turned
// into wide paths, and the errors carry the system's own numbers
// (GetLastError).

namespace varnok {

namespace {

HANDLE ToHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

[[noreturn]] void ThrowLastError() { throw win32::FileErrorFromLastError(GetLastError()); }

// A name that Windows takes for a device (COM1, NUL, \\.\...) wherever it
// stands: such a name is refused before anything is opened.
bool NamesADevice(const std::wstring& path) {
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0) return false;
    std::wstring full(n, L'\0');
    n = GetFullPathNameW(path.c_str(), n, full.data(), nullptr);
    full.resize(n);
    return full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0;
}

OVERLAPPED At(std::int64_t position) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(position) & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(position) >> 32);
    return at;
}

}  // namespace

void FileVar::Open(const std::string& path) { OpenAs(path, true); }

void FileVar::OpenForReading(const std::string& path) { OpenAs(path, false); }

void FileVar::OpenAs(const std::string& path, bool forWriting) {
    CloseQuietly();
    if (path.empty() || path.find('\0') != std::string::npos) {
        throw FileError(FileErrorKind::BadName, ERROR_PATH_NOT_FOUND);
    }
    std::wstring wide;
    if (!win32::ToWide(path, wide)) ThrowLastError();
    if (NamesADevice(wide)) throw FileError(FileErrorKind::AccessDenied, ERROR_ACCESS_DENIED);

    // Others may read the file while it is loaded, nobody may change it; a
    // file only looked at is left to others as it was.
    const HANDLE h =
        forWriting ? CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowLastError();
    // Only ordinary files are load files. A read-only file stays untouched
    // even where the system let the open through (wine run by root).
    BY_HANDLE_FILE_INFORMATION info{};
    const DWORD refused =
        FILE_ATTRIBUTE_DIRECTORY | (forWriting ? FILE_ATTRIBUTE_READONLY : DWORD{0});
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & refused) != 0) {
        CloseHandle(h);
        throw FileError(FileErrorKind::AccessDenied, ERROR_ACCESS_DENIED);
    }
    handle_ = reinterpret_cast<std::intptr_t>(h);
    position_ = 0;
}

std::int64_t FileVar::Size() {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(ToHandle(handle_), &size)) ThrowLastError();
    return size.QuadPart;
}

void FileVar::Read(std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        OVERLAPPED at = At(position_ + static_cast<std::int64_t>(done));
        DWORD got = 0;
        if (!ReadFile(ToHandle(handle_), data + done, static_cast<DWORD>(n - done), &got, &at)) {
            ThrowLastError();
        }
        if (got == 0) throw FileError(FileErrorKind::ShortRead);
        done += got;
    }
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Write(const std::uint8_t* data, std::size_t n) {
    OVERLAPPED at = At(position_);
    DWORD put = 0;
    if (!WriteFile(ToHandle(handle_), data, static_cast<DWORD>(n), &put, &at)) ThrowLastError();
    if (put != n) throw FileError(FileErrorKind::ShortWrite);
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Seek(std::int64_t position) {
    if (position < 0) throw win32::FileErrorFromLastError(ERROR_NEGATIVE_SEEK);
    position_ = position;
}

void FileVar::Flush() {
    if (!FlushFileBuffers(ToHandle(handle_))) ThrowLastError();
}

void FileVar::Close() {
    if (handle_ == kNoFile) return;
    const HANDLE h = ToHandle(handle_);
    handle_ = kNoFile;
    if (!CloseHandle(h)) ThrowLastError();
}

void FileVar::CloseQuietly() {
    if (handle_ == kNoFile) return;
    CloseHandle(ToHandle(handle_));
    handle_ = kNoFile;
}

}  // namespace varnok
