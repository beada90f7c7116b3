/*
 * Derives a window title from a program's path; OwnApplicationTitle finds the running program's
 * path and passes it to ApplicationTitle.
 */
#include "win32/window/AppTitle.h"

#include <windows.h>

#include <vector>

namespace varnok::win32 {

std::wstring ApplicationTitle(const std::wstring& programPath) {
    const std::size_t slash = programPath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? programPath : programPath.substr(slash + 1);
    const std::size_t dot = name.find(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    // A first letter outside the basic plane takes two UTF-16 units.
    const std::size_t firstLen =
        (!name.empty() && IS_HIGH_SURROGATE(name.front()) && name.size() > 1) ? 2 : 1;
    // An empty or one-letter name is skipped, which also keeps the unsigned subtraction from
    // wrapping.
    if (name.size() > firstLen)
        CharLowerBuffW(name.data() + firstLen, static_cast<DWORD>(name.size() - firstLen));
    return name;
}

std::wstring OwnApplicationTitle() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A path that fits gives a length below the buffer size; a length equal to it means the
        // path was cut, so the buffer doubles and the call repeats.
        if (n < path.size()) return ApplicationTitle(std::wstring(path.data(), n));
        path.resize(path.size() * 2);
    }
}

}  // namespace varnok::win32
