// VarnokLoader for Windows: loads table and parameter files into flow meters
// over a serial line. The program is its one window; everything happens in
// the window's event handlers.
#include <windows.h>

#include "device/Clock.h"
#include "win32/serial/ComPort.h"
#include "win32/window/Dpi.h"
#include "win32/window/FineTimerStep.h"
#include "win32/window/MainForm.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    varnok::win32::DeclareDpiAwareness();
    // Up to the window on the screen the program needs only the window
    // system's own libraries: the dialogs' common controls come with the
    // first dialog (DialogControls), the file dialog's library with the
    // first file dialog, and the 1 ms timer step right after the show.
    varnok::win32::TfmMain::RegisterClasses(instance);

    varnok::win32::Win32PortOps port;
    varnok::SteadyClock clock;
    varnok::win32::TfmMain fmMain(port, clock, instance);  // FormCreate runs here
    if (!fmMain.Show(showCommand)) return 1;               // centred; activation runs discovery
    // Every exchange with a meter runs from the message loop, after this.
    const varnok::win32::FineTimerStep fineTimer;

    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab and the keyboard interface of the window's controls.
        if (fmMain.Handle() && IsDialogMessageW(fmMain.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
