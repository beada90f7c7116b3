#pragma once
#include <string>

namespace varnok::win32 {

// The application's title: the program file's name without its folder, cut
// at its first full stop, every letter after the first in lower case
// ("C:\Tools\VarnokLoader.exe" gives "Varnokloader").
std::wstring ApplicationTitle(const std::wstring& programPath);

// The title of this running program.
std::wstring OwnApplicationTitle();

}  // namespace varnok::win32
