#pragma once
#include <windows.h>

#include <commdlg.h>

namespace varnok::win32 {

// The system's file-open dialog (GetOpenFileNameW) from the common-dialog
// library, which is loaded when the dialog is first shown rather than at
// the program's start: it brings the shell's libraries with it, which the
// window never needs otherwise (under wine about 6 MiB and a tenth of the
// start-up time). The library is taken from the system folder only.
//
// Returns what GetOpenFileNameW returns; FALSE also when the library or the
// call cannot be had (the dialog then counts as cancelled).
BOOL ShowOpenFileDialog(OPENFILENAMEW& ofn);

}  // namespace varnok::win32
