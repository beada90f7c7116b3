// win-driver: reads and drives VarnokLoader's window and dialogs from outside,
// for the end-to-end tests. It runs under the same wine server (or Windows
// session) as the program, finds the windows by class and title, reads their
// texts and presses buttons by posting messages (a sent message would wait
// while a modal box runs its own loop).
//
//   win-driver window                    the main window's caption, geometry, styles
//   win-driver status                    the status line's text and the button's state
//   win-driver wait-status TEXT MS       waits until the status line reads TEXT
//   win-driver click-load                presses the load button
//   win-driver close-main                the main window's system Close command
//   win-driver dialog TITLE MS           waits for a dialog; its texts, buttons
//                                        (id, x, y, width, height, caption), place
//   win-driver wait-gone TITLE MS        waits until no dialog has that title
//   win-driver press TITLE CAPTION       presses a dialog's button
//   win-driver close TITLE               the dialog's system Close command
//   win-driver file-dialog MS            waits for the file dialog; its name box
//   win-driver choose-file PATH          types PATH into the file dialog and opens it
//   win-driver accept-file               opens what the file dialog holds
//   win-driver cancel-file               cancels the file dialog
//   win-driver fits TEXT...              whether each text fits the status line
//   win-driver watch-cursor TEXT MS      the cursor Windows reports, a line per
//                                        change (microseconds of the performance
//                                        counter, cursor handle), until the
//                                        status line reads TEXT and the cursor
//                                        is again the one first seen
//
// Output: one "key<TAB>value" line per fact, UTF-8. Exit status: 0 done,
// 1 not found or timed out, 2 bad arguments.
#include <windows.h>

#include <shellapi.h>

#include <cstdint>
#include <string>
#include <vector>

#include "win32/text/WideText.h"
#include "win32/window/Dpi.h"
#include "win32/window/WindowNames.h"

namespace {

using varnok::win32::ToUtf8;
namespace names = varnok::win32;

void Print(const std::string& key, const std::string& value) {
    const std::string line = key + "\t" + value + "\n";
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), static_cast<DWORD>(line.size()),
              &written, nullptr);
}

void Print(const std::string& key, const std::wstring& value) { Print(key, ToUtf8(value)); }

void PrintRect(const std::string& key, const RECT& r) {
    Print(key, std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                   std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
}

std::wstring ClassOf(HWND hwnd);

std::wstring TextOf(HWND hwnd) {
    if (lstrcmpiW(ClassOf(hwnd).c_str(), L"Edit") == 0) {
        // An edit box keeps its text itself: ask it (its dialog's modal
        // loop answers).
        const LRESULT length = SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got =
            SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<std::size_t>(got));
        return text;
    }
    // Other windows' texts are kept by the system: read without a message,
    // so the program's thread is not asked while a handler blocks it (a
    // scan, a transfer).
    std::wstring text(4096, L'\0');
    const int got = InternalGetWindowText(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    GetClassNameW(hwnd, name, 256);
    return name;
}

RECT ScreenRect(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

RECT ClientScreenRect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

RECT WorkArea(HWND hwnd) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTOPRIMARY), &info);
    return info.rcWork;
}

HWND MainWindow() { return FindWindowW(names::kMainWindowClass, nullptr); }

HWND Part(HWND main, int id) {
    struct Search {
        int id;
        HWND found;
    } search{id, nullptr};
    EnumChildWindows(
        main,
        [](HWND child, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            if (GetDlgCtrlID(child) == s->id) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls until found() gives a window or the time is up.
template <typename Find>
HWND WaitFor(Find found, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (;;) {
        if (HWND hwnd = found()) return hwnd;
        if (GetTickCount64() >= end) return nullptr;
        Sleep(50);
    }
}

// A visible top-level dialog with this title (dialogs have class #32770).
HWND DialogTitled(const std::wstring& title) {
    HWND hwnd = FindWindowW(L"#32770", title.c_str());
    return hwnd && IsWindowVisible(hwnd) ? hwnd : nullptr;
}

std::vector<HWND> Children(HWND parent) {
    std::vector<HWND> all;
    EnumChildWindows(
        parent,
        [](HWND child, LPARAM lp) -> BOOL {
            reinterpret_cast<std::vector<HWND>*>(lp)->push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&all));
    return all;
}

// ---- commands ----------------------------------------------------------

int Window() {
    HWND main = MainWindow();
    if (!main) return Print("error", std::string("no main window")), 1;
    Print("caption", TextOf(main));
    PrintRect("frame", ScreenRect(main));
    PrintRect("client", ClientScreenRect(main));
    PrintRect("work-area", WorkArea(main));
    const LONG style = GetWindowLongW(main, GWL_STYLE);
    Print("sizing-border", std::to_string((style & WS_THICKFRAME) != 0));
    Print("system-menu", std::to_string((style & WS_SYSMENU) != 0));
    Print("minimize-box", std::to_string((style & WS_MINIMIZEBOX) != 0));
    Print("maximize-box", std::to_string((style & WS_MAXIMIZEBOX) != 0));
    Print("scroll-bars", std::to_string((style & (WS_HSCROLL | WS_VSCROLL)) != 0));
    Print("dpi", std::to_string(varnok::win32::WindowDpi(main)));
    for (const auto& [key, id] :
         {std::pair{"pnBtn", names::kIdButtonPanel}, std::pair{"btnLoad", names::kIdLoadButton},
          std::pair{"pnMess", names::kIdStatusLine}}) {
        HWND part = Part(main, id);
        if (!part) continue;
        PrintRect(key, ClientScreenRect(part));
        Print(std::string(key) + "-parent", std::to_string(GetDlgCtrlID(GetParent(part))));
    }
    return 0;
}

int Status() {
    HWND main = MainWindow();
    HWND status = main ? Part(main, names::kIdStatusLine) : nullptr;
    HWND button = main ? Part(main, names::kIdLoadButton) : nullptr;
    if (!status || !button) return Print("error", std::string("no main window")), 1;
    Print("status", TextOf(status));
    Print("load-caption", TextOf(button));
    Print("load-enabled", std::to_string(IsWindowEnabled(button) != 0));
    // The keyboard focus of the program's thread (another process's focus
    // is not this one's GetFocus).
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    const DWORD thread = GetWindowThreadProcessId(main, nullptr);
    Print("load-focused",
          std::to_string(GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == button));
    return 0;
}

int CloseMain() {
    HWND main = MainWindow();
    if (!main) return Print("error", std::string("no main window")), 1;
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

int WaitStatus(const std::wstring& want, DWORD ms) {
    std::wstring last;
    HWND found = WaitFor(
        [&]() -> HWND {
            HWND main = MainWindow();
            HWND status = main ? Part(main, names::kIdStatusLine) : nullptr;
            if (!status) return nullptr;
            last = TextOf(status);
            return last == want ? status : nullptr;
        },
        ms);
    Print("status", last);
    return found ? 0 : 1;
}

std::int64_t CounterMicros() {
    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return static_cast<std::int64_t>(static_cast<double>(now.QuadPart) * 1e6 /
                                     static_cast<double>(frequency.QuadPart));
}

std::uintptr_t ShownCursor() {
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (GetCursorInfo(&info) && (info.flags & CURSOR_SHOWING) != 0)
        return reinterpret_cast<std::uintptr_t>(info.hCursor);
    return 0;
}

// The cursor as the system shows it to the user (no cursor: 0), sampled
// every millisecond or so; a line per change. The first sample is taken
// before the "clock" line that the caller waits for: on a busy machine the
// caller's next input (a click that starts the work) could otherwise come
// before it, and the cursor of the work would pass for the one at rest.
int WatchCursor(const std::wstring& until, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    const std::int64_t firstAt = CounterMicros();
    const std::uintptr_t first = ShownCursor();
    Print("clock", std::to_string(firstAt));
    Print("cursor", std::to_string(firstAt) + " " + std::to_string(first));
    std::uintptr_t last = first;
    for (;;) {
        const std::uintptr_t shown = ShownCursor();
        if (shown != last) {
            Print("cursor", std::to_string(CounterMicros()) + " " + std::to_string(shown));
            last = shown;
        }
        HWND main = MainWindow();
        HWND status = main ? Part(main, names::kIdStatusLine) : nullptr;
        if (status && TextOf(status) == until && shown == first) return 0;
        if (GetTickCount64() >= end) return 1;
        Sleep(1);
    }
}

int ClickLoad() {
    HWND main = MainWindow();
    HWND button = main ? Part(main, names::kIdLoadButton) : nullptr;
    if (!button) return Print("error", std::string("no load button")), 1;
    PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
}

int Dialog(const std::wstring& title, DWORD ms) {
    HWND dialog = WaitFor([&] { return DialogTitled(title); }, ms);
    if (!dialog) return Print("error", "no dialog " + ToUtf8(title)), 1;
    Print("title", TextOf(dialog));
    PrintRect("frame", ScreenRect(dialog));
    PrintRect("client", ClientScreenRect(dialog));
    PrintRect("work-area", WorkArea(dialog));
    Print("owner", std::to_string(GetWindow(dialog, GW_OWNER) == MainWindow()));
    const LONG style = GetWindowLongW(dialog, GWL_STYLE);
    Print("system-menu", std::to_string((style & WS_SYSMENU) != 0));
    const LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    Print("default-id", std::to_string(HIWORD(def) == DC_HASDEFID ? LOWORD(def) : 0));
    for (HWND child : Children(dialog)) {
        if (!IsWindowVisible(child)) continue;
        const std::wstring cls = ClassOf(child);
        const LONG childStyle = GetWindowLongW(child, GWL_STYLE);
        if (lstrcmpiW(cls.c_str(), L"Button") == 0) {
            const RECT r = ScreenRect(child);
            Print("button", std::to_string(GetDlgCtrlID(child)) + " " + std::to_string(r.left) +
                                " " + std::to_string(r.top) + " " +
                                std::to_string(r.right - r.left) + " " +
                                std::to_string(r.bottom - r.top) + " " + ToUtf8(TextOf(child)));
        } else if (lstrcmpiW(cls.c_str(), L"Static") == 0) {
            if ((childStyle & SS_TYPEMASK) == SS_ICON) {
                Print("icon", std::string("1"));
            } else {
                const std::wstring text = TextOf(child);
                if (!text.empty()) Print("text", text);
            }
        }
    }
    return 0;
}

int WaitGone(const std::wstring& title, DWORD ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    while (DialogTitled(title)) {
        if (GetTickCount64() >= end) return Print("error", "still open"), 1;
        Sleep(50);
    }
    return 0;
}

HWND ButtonCaptioned(HWND dialog, const std::wstring& caption) {
    for (HWND child : Children(dialog))
        if (lstrcmpiW(ClassOf(child).c_str(), L"Button") == 0 && TextOf(child) == caption)
            return child;
    return nullptr;
}

int Press(const std::wstring& title, const std::wstring& caption) {
    HWND dialog = DialogTitled(title);
    HWND button = dialog ? ButtonCaptioned(dialog, caption) : nullptr;
    if (!button) return Print("error", "no button " + ToUtf8(caption)), 1;
    PostMessageW(button, BM_CLICK, 0, 0);
    return 0;
}

int Close(const std::wstring& title) {
    HWND dialog = DialogTitled(title);
    if (!dialog) return Print("error", "no dialog " + ToUtf8(title)), 1;
    PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
}

// The file dialog: a dialog owned by the main window that has a file-name box.
constexpr int kFileNameCombo = 0x47c;  // cmb13, the Explorer-style name box
constexpr int kFileNameEdit = 0x480;   // edt1, the older name box

HWND FileNameBox(HWND dialog) {
    if (HWND combo = GetDlgItem(dialog, kFileNameCombo)) {
        for (HWND child : Children(combo))
            if (lstrcmpiW(ClassOf(child).c_str(), L"Edit") == 0) return child;
        return combo;
    }
    return GetDlgItem(dialog, kFileNameEdit);
}

HWND FileDialog() {
    HWND main = MainWindow();
    HWND found = nullptr;
    for (HWND hwnd = FindWindowW(L"#32770", nullptr); hwnd && !found;
         hwnd = FindWindowExW(nullptr, hwnd, L"#32770", nullptr))
        if (IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == main && FileNameBox(hwnd))
            found = hwnd;
    return found;
}

int FileDialogInfo(DWORD ms) {
    HWND dialog = WaitFor(FileDialog, ms);
    if (!dialog) return Print("error", std::string("no file dialog")), 1;
    Print("title", TextOf(dialog));
    Print("name", TextOf(FileNameBox(dialog)));
    // The read-only check box (chx1) must be hidden.
    HWND readOnly = GetDlgItem(dialog, 0x410);
    Print("read-only-box", std::to_string(readOnly && IsWindowVisible(readOnly)));
    // The file-type list (cmb1) shows the filter; none is set.
    HWND types = GetDlgItem(dialog, 0x470);
    Print("types-shown", std::to_string(types && IsWindowVisible(types) && TextOf(types) != L""));
    return 0;
}

// The dialog may still be coming up (or its owner still being found) when a
// command for it arrives from this separate process: each waits for it a while.
constexpr DWORD kDialogWaitMs = 10000;

int ChooseFile(const std::wstring& path) {
    HWND dialog = WaitFor(FileDialog, kDialogWaitMs);
    HWND box = dialog ? FileNameBox(dialog) : nullptr;
    if (!box) return Print("error", std::string("no file dialog")), 1;
    SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return 0;
}

int AcceptFile() {
    HWND dialog = WaitFor(FileDialog, kDialogWaitMs);
    if (!dialog) return Print("error", std::string("no file dialog")), 1;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return 0;
}

int CancelFile() {
    HWND dialog = WaitFor(FileDialog, kDialogWaitMs);
    if (!dialog) return Print("error", std::string("no file dialog")), 1;
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
    return 0;
}

// Measures each text in the status line's font (Courier New, bold, 13 px at
// 96 DPI, scaled to the window's DPI) against the status line's inner width.
int Fits(const std::vector<std::wstring>& texts) {
    HWND main = MainWindow();
    HWND status = main ? Part(main, names::kIdStatusLine) : nullptr;
    if (!status) return Print("error", std::string("no main window")), 1;
    const UINT dpi = varnok::win32::WindowDpi(main);
    RECT inner{};
    GetClientRect(status, &inner);
    const int room = inner.right - 2;  // inside the bevel
    HFONT font = CreateFontW(-varnok::win32::Scaled(13, dpi), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                             RUSSIAN_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    int worst = 1;
    for (const std::wstring& text : texts) {
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
        Print("width",
              std::to_string(size.cx) + " of " + std::to_string(room) + " " + ToUtf8(text));
        if (size.cx > room) worst = 0;
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    Print("all-fit", std::to_string(worst));
    return worst ? 0 : 1;
}

DWORD Millis(const std::wstring& s) { return static_cast<DWORD>(std::stoul(s)); }

}  // namespace

int wmain() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> args(argv + 1, argv + argc);
    LocalFree(argv);
    auto need = [&](std::size_t n) { return args.size() >= n + 1; };
    if (args.empty()) return 2;
    const std::wstring& cmd = args[0];
    try {
        if (cmd == L"window") return Window();
        if (cmd == L"status") return Status();
        if (cmd == L"wait-status" && need(2)) return WaitStatus(args[1], Millis(args[2]));
        if (cmd == L"click-load") return ClickLoad();
        if (cmd == L"close-main") return CloseMain();
        if (cmd == L"dialog" && need(2)) return Dialog(args[1], Millis(args[2]));
        if (cmd == L"wait-gone" && need(2)) return WaitGone(args[1], Millis(args[2]));
        if (cmd == L"press" && need(2)) return Press(args[1], args[2]);
        if (cmd == L"close" && need(1)) return Close(args[1]);
        if (cmd == L"file-dialog" && need(1)) return FileDialogInfo(Millis(args[1]));
        if (cmd == L"choose-file" && need(1)) return ChooseFile(args[1]);
        if (cmd == L"accept-file") return AcceptFile();
        if (cmd == L"cancel-file") return CancelFile();
        if (cmd == L"fits" && need(1)) return Fits({args.begin() + 1, args.end()});
        if (cmd == L"watch-cursor" && need(2)) return WatchCursor(args[1], Millis(args[2]));
    } catch (const std::exception&) {
        return 2;
    }
    Print("error", "unknown command or missing arguments: " + ToUtf8(cmd));
    return 2;
}
