#include "win32/window/LineBreaks.h"

#include "win32/text/WideText.h"

namespace varnok::win32 {

std::wstring WindowsLineBreaks(const std::wstring& text) {
    std::wstring out;
    out.reserve(text.size() + 4);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'\n' || c == L'\r') {
            // "\n\r" and "\r\n" are one break; a lone "\n" or "\r" is one too.
            const wchar_t next = i + 1 < text.size() ? text[i + 1] : L'\0';
            if ((next == L'\n' || next == L'\r') && next != c) ++i;
            out += L"\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::wstring Wide(const std::string& utf8) {
    std::wstring wide;
    // The program's own texts are valid UTF-8; anything else shows as it
    // converts up to the fault.
    ToWide(utf8, wide);
    return wide;
}

}  // namespace varnok::win32
