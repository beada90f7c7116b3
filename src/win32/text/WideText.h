#pragma once
#include <string>

namespace varnok::win32 {

// The UTF-8 text as the wide (UTF-16) text the Win32 calls take. False when
// it is not valid UTF-8; the system's error number is then set.
bool ToWide(const std::string& utf8, std::wstring& wide);

// The UTF-8 text, which the program's own texts are, as wide text; empty
// for text that is not valid UTF-8.
std::wstring ToWide(const std::string& utf8);

// The wide text as UTF-8; invalid UTF-16 becomes the replacement character.
std::string ToUtf8(const std::wstring& wide);

}  // namespace varnok::win32
