#include "win32/window/MainForm.h"

#include <exception>
#include <vector>

#include "frontend/MainWindowLook.h"
#include "win32/text/WideText.h"
#include "win32/window/AppTitle.h"
#include "win32/window/ConfirmDialog.h"
#include "win32/window/DialogControls.h"
#include "win32/window/Dpi.h"
#include "win32/window/FileDialogLibrary.h"
#include "win32/window/LineBreaks.h"
#include "win32/window/LoadButton.h"
#include "win32/window/Panel.h"
#include "win32/window/WindowNames.h"
#include "win32/window/resources/ResourceIds.h"

namespace varnok::win32 {

namespace {

// Sizes in pixels at 96 DPI.
using frontend::kButtonPanelHeight;
using frontend::kClientHeight;
using frontend::kClientWidth;
constexpr int kButtonOverhang = 2;  // the button is 2 px wider than its panel
constexpr int kStatusFontHeight = 13;
constexpr int kButtonFontHeight = 21;

constexpr COLORREF ToColorref(frontend::Rgb c) { return RGB(c.red, c.green, c.blue); }
constexpr COLORREF kNavy = ToColorref(frontend::kNavy);
constexpr COLORREF kRed = ToColorref(frontend::kRed);

// Discovery starts this long after the first activation: the window is then
// painted and settled on the screen, and the system knows which window is
// under the pointer, so the hourglass shows there at once (wine changes the
// X cursor only for a window it has seen the pointer enter).
constexpr UINT_PTR kActivationTimer = 1;
constexpr UINT kActivationDelayMs = 100;
constexpr UINT kDpiChanged = 0x02E0;            // WM_DPICHANGED
constexpr UINT kNeverPosted = WM_APP + 0x3FFF;  // see Repaint

// A sizing border, the window menu, minimize and close; no maximize.
constexpr DWORD kStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = 0;

HFONT CreateWindowFont(const wchar_t* face, int height, BYTE pitchAndFamily, UINT dpi) {
    return CreateFontW(-Scaled(height, dpi), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, RUSSIAN_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, pitchAndFamily,
                       face);
}

// The window's size at a DPI: the client area at its design size with the
// frame around it.
SIZE WindowSize(UINT dpi) {
    RECT frame{0, 0, Scaled(kClientWidth, dpi), Scaled(kClientHeight, dpi)};
    ClientToWindowRect(frame, kStyle, kExStyle, dpi);
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace

void TfmMain::RegisterClasses(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = TfmMain::WindowProc;
    wc.hInstance = instance;
    // The window's icons at the primary monitor's DPI, as the class's: a
    // window made at that DPI shows them from the start (title bar: the
    // small plug; taskbar and Alt+Tab: the program's icon) without being
    // given them once more; at another DPI it is given its own (SetIcons).
    // (Under wine every icon a window is given is turned into the X
    // window's icon before the window is mapped: two more, given at its
    // creation, cost a tenth of its time to the screen.) Shared icons, as
    // LoadIcon's, which the system releases.
    const UINT dpi = SystemDpi();
    wc.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                             Scaled(32, dpi), Scaled(32, dpi), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_PLUG), IMAGE_ICON,
                                               Scaled(16, dpi), Scaled(16, dpi), LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kMainWindowClass;
    RegisterClassExW(&wc);
    RegisterPanelClass(instance);
}

TfmMain::TfmMain(PortOps& port, Clock& clock, HINSTANCE instance)
    : loader_(port, *this, clock), instance_(instance) {}

TfmMain::~TfmMain() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool TfmMain::Show(int showCommand) {
    // Made at its size at the primary monitor's DPI (CentreOnScreen sizes it
    // anew on a monitor of another DPI), where Windows puts a new window.
    const SIZE size = WindowSize(SystemDpi());
    hwnd_ = CreateWindowExW(kExStyle, kMainWindowClass, ToWide(frontend::kCaption).c_str(), kStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                            instance_, this);
    if (!hwnd_) return false;
    CentreOnScreen();
    // Up to its map the window does what an empty window does; its parts
    // and their fonts come once it is shown, before its first paint, which
    // shows them all.
    ShowWindow(hwnd_, showCommand);
    BuildComponents();
    UpdateWindow(hwnd_);
    return true;
}

LRESULT CALLBACK TfmMain::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<TfmMain*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TfmMain*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    return self->Handle(msg, wp, lp);
}

LRESULT TfmMain::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_CREATE:
            TakeDpi(WindowDpi(hwnd_));
            FormCreate();
            return 0;
        case WM_SIZE:
            PlaceComponents();
            return 0;
        case WM_ACTIVATE:
            // Discovery belongs to the first activation only; later ones (closed
            // dialogs, another program and back, restore) do nothing.
            if (LOWORD(wp) != WA_INACTIVE && !activationSeen_) {
                activationSeen_ = true;
                activationPending_ = true;
                SetTimer(hwnd_, kActivationTimer, kActivationDelayMs, nullptr);
            }
            break;
        case WM_TIMER:
            if (wp == kActivationTimer) {
                KillTimer(hwnd_, kActivationTimer);
                if (activationPending_) {
                    activationPending_ = false;
                    UpdateWindow(hwnd_);  // the first paint is done before the scan
                    FormActivate();
                }
                return 0;
            }
            break;
        case WM_SETFOCUS:
            if (IsWindowEnabled(btnLoad_)) SetFocus(btnLoad_);
            return 0;
        case WM_SETCURSOR:
            // While a handler works the hourglass stays whatever the mouse is over.
            if (busy_) {
                SetCursor(LoadCursorW(nullptr, IDC_WAIT));
                return TRUE;
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wp) == kIdLoadButton && HIWORD(wp) == BN_CLICKED) {
                btnLoadClick();
                return 0;
            }
            break;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
            if (item->CtlID == static_cast<UINT>(kIdLoadButton)) {
                DrawLoadButton(*item, buttonFont_.get());
                return TRUE;
            }
            break;
        }
        case kDpiChanged: {
            ApplyDpi(HIWORD(wp));
            const auto* suggested = reinterpret_cast<const RECT*>(lp);
            SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top,
                         suggested->right - suggested->left, suggested->bottom - suggested->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_DESTROY:
            FormClose();
            PostQuitMessage(0);
            return 0;
        case WM_NCDESTROY: {
            HWND closing = hwnd_;
            SetWindowLongPtrW(closing, GWLP_USERDATA, 0);
            hwnd_ = nullptr;
            return DefWindowProcW(closing, msg, wp, lp);
        }
        default:
            break;
    }
    return DefWindowProcW(hwnd_, msg, wp, lp);
}

// ---- building ---------------------------------------------------------

void TfmMain::BuildComponents() {
    pnBtn_ = CreatePanel(hwnd_, kIdButtonPanel, instance_);
    btnLoad_ = CreateLoadButton(pnBtn_, kIdLoadButton, instance_);
    pnMess_ = CreatePanel(hwnd_, kIdStatusLine, instance_);
    SetPanelTextColour(pnMess_, kNavy);
    EnableWindow(btnLoad_, TRUE);
    FitParts();
    // The window may have been activated before its parts were there: the
    // keyboard focus goes on to the button, as at any activation.
    if (GetFocus() == hwnd_) SetFocus(btnLoad_);
}

void TfmMain::TakeDpi(UINT dpi) {
    dpi_ = dpi;
    // The class's icons are at the primary monitor's DPI; at any other, and
    // back there once the window has icons of its own, it takes them anew.
    if (smallIcon_ || dpi != SystemDpi()) SetIcons();
}

void TfmMain::ApplyDpi(UINT dpi) {
    TakeDpi(dpi);
    FitParts();
}

void TfmMain::FitParts() {
    if (!pnBtn_) return;  // not made yet: they are fitted when they are
    const UINT dpi = dpi_;
    // The old fonts go only once the controls have taken the new ones.
    OwnedFont oldStatus = std::move(statusFont_);
    OwnedFont oldButton = std::move(buttonFont_);
    statusFont_.reset(
        CreateWindowFont(L"Courier New", kStatusFontHeight, FIXED_PITCH | FF_MODERN, dpi));
    buttonFont_.reset(
        CreateWindowFont(L"Times New Roman", kButtonFontHeight, VARIABLE_PITCH | FF_ROMAN, dpi));
    SetPanelFont(pnMess_, statusFont_.get());
    SendMessageW(btnLoad_, WM_SETFONT, reinterpret_cast<WPARAM>(buttonFont_.get()), FALSE);
    PlaceComponents();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void TfmMain::SetIcons() {
    // Title bar: the small plug; taskbar and Alt+Tab: the program's icon.
    // The old icons go only once the window has taken the new ones.
    OwnedIcon oldSmall = std::move(smallIcon_);
    OwnedIcon oldBig = std::move(bigIcon_);
    smallIcon_.reset(static_cast<HICON>(LoadImageW(
        instance_, MAKEINTRESOURCEW(IDI_PLUG), IMAGE_ICON, Scaled(16, dpi_), Scaled(16, dpi_), 0)));
    bigIcon_.reset(
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PROGRAM), IMAGE_ICON,
                                      Scaled(32, dpi_), Scaled(32, dpi_), 0)));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon_.get()));
}

void TfmMain::PlaceComponents() {
    // The button panel spans the top, the status line takes the rest; the
    // button covers its panel at every width.
    if (!pnBtn_) return;
    RECT client;
    GetClientRect(hwnd_, &client);
    const int w = client.right;
    const int h = client.bottom;
    const int panelH = Scaled(kButtonPanelHeight, dpi_);
    MoveWindow(pnBtn_, 0, 0, w, panelH, TRUE);
    MoveWindow(btnLoad_, 0, 0, w + Scaled(kButtonOverhang, dpi_), panelH, TRUE);
    MoveWindow(pnMess_, 0, panelH, w, h > panelH ? h - panelH : 0, TRUE);
}

void TfmMain::CentreOnScreen() {
    // The client area at its design size, the window centred on the work
    // area of the monitor it opens on.
    const SIZE size = WindowSize(dpi_);
    const int frameW = size.cx;
    const int frameH = size.cy;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& work = monitor.rcWork;
    // A window that has its size already (made at it, on a monitor of the
    // primary monitor's DPI) is only moved: under wine sizing a hidden
    // window, even to the size it has, costs more than a millisecond.
    RECT now{};
    GetWindowRect(hwnd_, &now);
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    if (now.right - now.left == frameW && now.bottom - now.top == frameH) flags |= SWP_NOSIZE;
    SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - frameW) / 2,
                 work.top + (work.bottom - work.top - frameH) / 2, frameW, frameH, flags);
}

// ---- events -----------------------------------------------------------

void TfmMain::FormCreate() {
    // The loader's link starts with no port open; only the caption is left.
    const int length = GetWindowTextLengthW(hwnd_);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(hwnd_, caption.data(), static_cast<int>(caption.size()))));
    SetWindowTextW(hwnd_, (caption + ToWide(frontend::kVersionSuffix)).c_str());
}

void TfmMain::FormActivate() { loader_.Connection(); }

void TfmMain::btnLoadClick() {
    // A click in the moment before the first discovery started: the click
    // runs discovery itself, and the pending one must not start later from
    // inside a dialog of this load.
    if (activationPending_) {
        activationPending_ = false;
        KillTimer(hwnd_, kActivationTimer);
    }
    try {
        loader_.Load();
    } catch (const std::exception& ex) {
        // The default error handler: whatever escapes the load command is
        // reported in the error box, and the window waits for the next click.
        SetBusyCursor(false);
        ShowFileError(ex.what());
    }
}

void TfmMain::FormClose() { loader_.ReleasePort(); }

// ---- UserInterface ----------------------------------------------------

void TfmMain::SetStatus(const std::string& text, std::optional<StatusColour> colour) {
    // The colour belongs to the status line's font and stays until the next
    // message that sets one.
    if (colour) SetPanelTextColour(pnMess_, *colour == StatusColour::Red ? kRed : kNavy);
    SetWindowTextW(pnMess_, Wide(text).c_str());
    InvalidateRect(pnMess_, nullptr, FALSE);
}

void TfmMain::Repaint() {
    // Paint now: the handler that asks for it does not return to the event
    // loop until its port work is over.
    RedrawWindow(hwnd_, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    GdiFlush();
    // Wine hands a window's new pixels to the X server when its thread looks
    // for messages and finds none, or after 50 ms without looking; a handler
    // that blocks right after painting would leave the screen as it was.
    // Looking for a message that is never posted takes nothing out and
    // handles no input, but sends the pixels at once (on Windows it changes
    // nothing).
    MSG none;
    PeekMessageW(&none, hwnd_, kNeverPosted, kNeverPosted, PM_NOREMOVE);
}

void TfmMain::SetLoadEnabled(bool enabled) {
    EnableWindow(btnLoad_, enabled ? TRUE : FALSE);
    if (enabled && GetActiveWindow() == hwnd_ && !GetFocus()) SetFocus(btnLoad_);
}

void TfmMain::SetBusyCursor(bool busy) {
    // One application-wide setting: shown at once (a handler that blocks
    // sends no WM_SETCURSOR) and kept by WM_SETCURSOR while busy.
    busy_ = busy;
    SetCursor(LoadCursorW(nullptr, busy ? IDC_WAIT : IDC_ARROW));
}

Answer TfmMain::Ask(const std::string& text) {
    const DialogControls themed;  // each dialog with the themed common controls
    return AskConfirm(hwnd_, Wide(text));
}

bool TfmMain::ChooseFile(std::string& path) {
    // No filter, no initial folder, the default title, no read-only box; a
    // typed name need not exist (opening it reports that). The dialog opens
    // with the last chosen file's full name filled in.
    std::vector<wchar_t> name(32768, L'\0');
    chosenFile_.copy(name.data(), name.size() - 1);
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof(ofn);
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_NOCHANGEDIR;
    const DialogControls themed;
    if (!ShowOpenFileDialog(ofn)) return false;
    chosenFile_ = name.data();
    path = ToUtf8(chosenFile_);
    return true;
}

void TfmMain::ShowFileError(const std::string& text) {
    const DialogControls themed;
    MessageBoxW(hwnd_, Wide(text).c_str(), OwnApplicationTitle().c_str(), MB_ICONERROR | MB_OK);
}

}  // namespace varnok::win32
