#pragma once
#include <string>

namespace varnok::win32 {

// Windows draws a line break as "\r\n"; the program's dialog texts break
// their lines with "\n\r" (and may hold a lone "\n").
std::wstring WindowsLineBreaks(const std::wstring& text);

// A UTF-8 text of the program as the wide text the window calls take.
std::wstring Wide(const std::string& utf8);

}  // namespace varnok::win32
