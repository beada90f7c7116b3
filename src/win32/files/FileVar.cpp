#include "loading/FileVar.h"

#include <windows.h>

#include "loading/FileError.h"
#include "win32/files/FileErrorFromLastError.h"
#include "win32/text/WideText.h"

// The Win32 file layer: the handle is a file HANDLE, paths are UTF-8 turned
// into wide paths, and the error codes are the system's own (GetLastError),
// but for a short read (100) and a short write or a full disk (101).

namespace varnok {

namespace {

HANDLE ToHandle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }

[[noreturn]] void ThrowLastError() {
    throw FileError(win32::FileErrorCodeFromLastError(GetLastError()));
}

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

void FileVar::Open(const std::string& path) {
    CloseQuietly();
    if (path.empty() || path.find('\0') != std::string::npos) throw FileError(ERROR_PATH_NOT_FOUND);
    std::wstring wide;
    if (!win32::ToWide(path, wide)) ThrowLastError();
    if (NamesADevice(wide)) throw FileError(ERROR_ACCESS_DENIED);

    // Others may read the file while it is loaded, nobody may change it.
    const HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) ThrowLastError();
    // Only ordinary files are load files. A read-only file stays untouched
    // even where the system let the open through (wine run by root).
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        CloseHandle(h);
        throw FileError(ERROR_ACCESS_DENIED);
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
        if (got == 0) throw FileError(kFileErrorShortRead);
        done += got;
    }
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Write(const std::uint8_t* data, std::size_t n) {
    OVERLAPPED at = At(position_);
    DWORD put = 0;
    if (!WriteFile(ToHandle(handle_), data, static_cast<DWORD>(n), &put, &at)) ThrowLastError();
    if (put != n) throw FileError(kFileErrorShortWrite);
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Seek(std::int64_t position) {
    if (position < 0) throw FileError(ERROR_NEGATIVE_SEEK);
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
