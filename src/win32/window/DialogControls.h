#pragma once
#include <windows.h>

namespace varnok::win32 {

// The themed common controls (version 6) for the program's dialogs: the
// question box, the file-error box and the file dialog.
//
// The program's own manifest does not ask for them: the main window's
// controls are the window system's own (its one button draws its face with
// the theme itself), so the common-controls library is not loaded before
// the window appears (under wine about 3 MiB and a fifth of its time to the
// window on the screen). A second manifest among the program's resources
// asks for them; while a DialogControls lives, the windows this thread makes
// (a dialog's buttons and texts, the file dialog's controls) are the themed
// ones, and the library is loaded at the first dialog.
//
//   DialogControls themed;   // at the top of the function that shows it
//   MessageBoxW(...);
//
// Without that manifest (or where the system cannot make its activation
// context) the dialogs show the classic controls.
class DialogControls {
public:
    DialogControls();
    ~DialogControls();
    DialogControls(const DialogControls&) = delete;
    DialogControls& operator=(const DialogControls&) = delete;

    // Whether the themed controls' activation context is active.
    bool Active() const { return active_; }

private:
    ULONG_PTR cookie_ = 0;
    bool active_ = false;
};

}  // namespace varnok::win32
