// VarnokLoader for Windows: loads table and parameter files into flow meters
// over a serial line. The program is its one window; everything happens in
// the window's event handlers.
#include <windows.h>

#include <mmsystem.h>

#include "device/Clock.h"
#include "win32/serial/ComPort.h"
#include "win32/window/Dpi.h"
#include "win32/window/MainForm.h"

namespace {

// Holds the system timer at a 1 ms step while it lives.
class FineTimerStep {
public:
    FineTimerStep() { timeBeginPeriod(1); }
    ~FineTimerStep() { timeEndPeriod(1); }
    FineTimerStep(const FineTimerStep&) = delete;
    FineTimerStep& operator=(const FineTimerStep&) = delete;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    varnok::win32::DeclareDpiAwareness();
    // The pauses between exchanges are 50 ms sleeps; at Windows' default
    // timer step of 15.6 ms each would last up to 62 ms. A 1 ms step for the
    // program's run keeps them close to 50 ms; it is given back on every way
    // out.
    const FineTimerStep fineTimer;
    // The dialogs' common controls come with the first dialog
    // (DialogControls): the window needs only the window system's own.
    varnok::win32::TfmMain::RegisterClasses(instance);

    varnok::win32::Win32PortOps port;
    varnok::SteadyClock clock;
    varnok::win32::TfmMain fmMain(port, clock, instance);  // FormCreate runs here
    if (!fmMain.Show(showCommand)) return 1;               // centred; activation runs discovery

    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        // Tab and the keyboard interface of the window's controls.
        if (fmMain.Handle() && IsDialogMessageW(fmMain.Handle(), &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return static_cast<int>(msg.wParam);
}
