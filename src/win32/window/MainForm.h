#pragma once
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "device/Clock.h"
#include "device/UserInterface.h"
#include "loading/Loader.h"
#include "win32/window/GdiOwners.h"

namespace varnok::win32 {

// The program's one window, fmMain, on the plain Win32 API: the load button
// on its raised panel at the top and the status line under it. The window's
// event handlers hand the work to the loader, which calls back through
// UserInterface for the status line, the button, the cursor and the
// dialogs. Everything runs on the one user-interface thread; the handlers
// block while they talk to the instrument.
class TfmMain final : public UserInterface {
public:
    // Registers the window classes; once per program, before any window.
    static void RegisterClasses(HINSTANCE instance);

    // port and clock must outlive the window.
    TfmMain(PortOps& port, Clock& clock, HINSTANCE instance);
    ~TfmMain() override;
    TfmMain(const TfmMain&) = delete;
    TfmMain& operator=(const TfmMain&) = delete;

    // Creates the window (FormCreate runs) and shows it centred on the
    // screen; its first activation then runs discovery.
    bool Show(int showCommand);
    HWND Handle() const { return hwnd_; }

    // Event handlers.
    void FormCreate();    // no port open, version in the caption
    void FormActivate();  // first activation: discovery
    void btnLoadClick();  // the load command
    void FormClose();     // the window closes: release an open port

    // UserInterface.
    void SetStatus(const std::string& text, std::optional<StatusColour> colour) override;
    void Repaint() override;
    void SetLoadEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    Answer Ask(const std::string& text) override;
    bool ChooseFile(std::string& path) override;
    void ShowFileError(const std::string& text) override;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void BuildComponents();   // the parts, once the window is shown
    void ApplyDpi(UINT dpi);  // a new DPI: TakeDpi, then FitParts
    void TakeDpi(UINT dpi);   // the window's own DPI: its icons
    void FitParts();          // the parts' fonts at the window's DPI, and their places
    void PlaceComponents();
    void CentreOnScreen();
    void SetIcons();

    Loader loader_;
    HINSTANCE instance_;
    HWND hwnd_ = nullptr;
    HWND pnBtn_ = nullptr;
    HWND btnLoad_ = nullptr;
    HWND pnMess_ = nullptr;
    OwnedFont statusFont_;
    OwnedFont buttonFont_;
    OwnedIcon smallIcon_;
    OwnedIcon bigIcon_;
    UINT dpi_ = 96;
    bool busy_ = false;
    bool activationSeen_ = false;     // FormActivate belongs to the first activation
    bool activationPending_ = false;  // its timer runs, discovery has not started
    std::wstring chosenFile_;         // the last file chosen in the file dialog
};

}  // namespace varnok::win32
