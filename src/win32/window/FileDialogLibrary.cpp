#include "win32/window/FileDialogLibrary.h"

#include <string>

namespace varnok::win32 {

namespace {

using GetOpenFileNameProc = BOOL(WINAPI*)(LPOPENFILENAMEW);

// The library's full name in the system folder, so that no copy in the
// program's or the current folder is ever loaded in its place.
HMODULE LoadSystemLibrary(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    std::wstring path(folder, length);
    path += L'\\';
    path += name;
    return LoadLibraryW(path.c_str());
}

// Looked up once, at the first dialog; the library stays loaded for the
// rest of the run, as an imported one would.
GetOpenFileNameProc OpenFileNameCall() {
    static const GetOpenFileNameProc call = []() -> GetOpenFileNameProc {
        HMODULE library = LoadSystemLibrary(L"comdlg32.dll");
        if (!library) return nullptr;
        return reinterpret_cast<GetOpenFileNameProc>(
            reinterpret_cast<void*>(GetProcAddress(library, "GetOpenFileNameW")));
    }();
    return call;
}

}  // namespace

BOOL ShowOpenFileDialog(OPENFILENAMEW& ofn) {
    const GetOpenFileNameProc call = OpenFileNameCall();
    return call ? call(&ofn) : FALSE;
}

}  // namespace varnok::win32
