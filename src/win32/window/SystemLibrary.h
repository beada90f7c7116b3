#pragma once
#include <windows.h>

namespace varnok::win32 {

// Loads one of Windows' own libraries by its full name in the system
// folder, so that no copy in the program's or the current folder is ever
// loaded in its place. For the libraries the program loads when it first
// needs them rather than importing them. Null when it cannot be loaded.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace varnok::win32
