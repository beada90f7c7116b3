/*
 * Converts text between UTF-8 and UTF-16 in two passes: the first call measures, the second fills
 * a string of that size.
 */
#include "win32/text/WideText.h"

#include <windows.h>

namespace varnok::win32 {

bool ToWide(const std::string& utf8, std::wstring& wide) {
    wide.clear();
    // Empty text is answered here because the system call treats a length of 0 as an error.
    if (utf8.empty()) return true;
    const int size = static_cast<int>(utf8.size());
    // The length is passed explicitly, so n counts no terminator: the two UTF-8 bytes of "é" give
    // n = 1.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (n <= 0) return false;
    wide.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), n) ==
           n;
}

std::wstring ToWide(const std::string& utf8) {
    std::wstring wide;
    if (!ToWide(utf8, wide)) wide.clear();
    return wide;
}

std::string ToUtf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), n, nullptr, nullptr);
    return utf8;
}

}  // namespace varnok::win32
