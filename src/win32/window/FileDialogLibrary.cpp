#include "win32/window/FileDialogLibrary.h"

#include "win32/window/SystemLibrary.h"

namespace varnok::win32 {

namespace {

using GetOpenFileNameProc = BOOL(WINAPI*)(LPOPENFILENAMEW);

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
