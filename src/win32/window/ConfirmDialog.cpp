/*
 * Asks a yes-or-no question in a modal dialog built in memory and reports how it was closed.
 * AskConfirm keeps a DialogState on its stack and passes its address through the dialog call to
 * ConfirmProc, which stores it in the window and has Layout create and place the controls.
 * Painting later reads the icon and its position from that same state. ConfirmProc ends the dialog
 * with one of three result codes, which AskConfirm turns into an Answer.
 */
#include "win32/window/ConfirmDialog.h"

#include <algorithm>
#include <vector>

#include "frontend/MainWindowLook.h"
#include "win32/text/WideText.h"
#include "win32/window/Dpi.h"
#include "win32/window/GdiOwners.h"
#include "win32/window/LineBreaks.h"
#include "win32/window/WindowNames.h"

namespace varnok::win32 {

namespace {

// Sizes in pixels at 96 DPI.
constexpr int kMargin = 12;
constexpr int kIconGap = 12;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 8;
constexpr int kMinTextWidth = 120;
constexpr int kTextSlack = 8;

// Starts at 1 because the dialog call itself returns 0 or -1 when it fails, so a failure cannot be
// mistaken for one of these.
enum : INT_PTR { kResultYes = 1, kResultNo, kResultClosed };

// Lives in AskConfirm for as long as the dialog runs. The controls use the font without owning it,
// so it must not be released before they are destroyed.
struct DialogState {
    std::wstring text;
    OwnedFont font;
    OwnedIcon ownIcon;     // the question icon at the monitor's size
    HICON icon = nullptr;  // ownIcon, or the system's shared icon where that failed
    int iconSize = 32;
    POINT iconAt{};
};

// An empty dialog template: the controls are made when it opens, sized for
// the text and the monitor's DPI.
std::vector<WORD> EmptyTemplate(const wchar_t* title) {
    // The header is filled in before the first push_back, because growing the vector may move its
    // storage and leave tmpl dangling. The menu, class and title must follow the header in this
    // order.
    std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* tmpl = reinterpret_cast<DLGTEMPLATE*>(words.data());
    tmpl->style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
    tmpl->dwExtendedStyle = WS_EX_DLGMODALFRAME;
    tmpl->cdit = 0;
    words.push_back(0);  // no menu
    words.push_back(0);  // the standard dialog class
    for (const wchar_t* p = title; *p; ++p) words.push_back(static_cast<WORD>(*p));
    words.push_back(0);
    words.push_back(0);  // DWORD alignment for safety
    return words;
}

// Creates the button with no size; Layout moves it into place once the client width is known. The
// id becomes the LOWORD of wParam in the WM_COMMAND that ConfirmProc receives.
HWND AddButton(HWND dialog, int id, const wchar_t* caption, DWORD style, HFONT font) {
    HWND button = CreateWindowExW(
        0, L"BUTTON", caption, WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 0, 0, 0, 0, dialog,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(button, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return button;
}

// Works from the inside out: font and icon first, then the text measured in that font, the client
// size, the controls, and last the outer frame. It runs during WM_INITDIALOG, before the dialog is
// shown, so no resizing is seen.
void Layout(HWND dialog, DialogState& state) {
    const UINT dpi = WindowDpi(dialog);
    state.font.reset(CreateMessageFont(dpi));
    state.iconSize = Scaled(32, dpi);
    state.ownIcon.reset(
        static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(32514 /* OIC_QUES */), IMAGE_ICON,
                                      state.iconSize, state.iconSize, 0)));
    // The system's shared icon must not be destroyed, so it is held only in the plain handle and
    // never in ownIcon.
    state.icon = state.ownIcon ? state.ownIcon.get() : LoadIconW(nullptr, IDI_QUESTION);

    // The text's size on its own lines.
    RECT textRect{0, 0, 0, 0};
    HDC dc = GetDC(dialog);
    HGDIOBJ old = SelectObject(dc, state.font.get());
    // DT_CALCRECT only measures and draws nothing. DT_NOPREFIX matches the label's SS_NOPREFIX, so
    // an ampersand in the text is measured and shown as itself.
    DrawTextW(dc, state.text.c_str(), static_cast<int>(state.text.size()), &textRect,
              DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(dialog, dc);
    // A little room to spare: the label breaks a line that fits only just.
    const int textWidth =
        std::max<int>(textRect.right + Scaled(kTextSlack, dpi), Scaled(kMinTextWidth, dpi));
    const int textHeight = static_cast<int>(textRect.bottom);

    const int margin = Scaled(kMargin, dpi);
    const int buttonW = Scaled(kButtonWidth, dpi);
    const int buttonH = Scaled(kButtonHeight, dpi);
    const int buttonGap = Scaled(kButtonGap, dpi);
    const int textX = margin + state.iconSize + Scaled(kIconGap, dpi);
    const int bodyHeight = std::max(state.iconSize, textHeight);
    // At 96 DPI, text measuring 200 by 15 gets a width of 208 and starts at x 56, so the client
    // area is 276 wide and 91 high. The buttons then start at x 59 and 142, and the label is
    // centred beside the icon at y 20.
    const int clientW = std::max(textX + textWidth + margin, 2 * margin + 2 * buttonW + buttonGap);
    const int clientH = margin + bodyHeight + margin + buttonH + margin;

    state.iconAt = {margin, margin + (bodyHeight - state.iconSize) / 2};
    HWND label = CreateWindowExW(0, L"STATIC", state.text.c_str(),
                                 WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX, textX,
                                 margin + (bodyHeight - textHeight) / 2, textWidth, textHeight,
                                 dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(state.font.get()), FALSE);

    const int buttonY = margin + bodyHeight + margin;
    HWND yes = AddButton(dialog, IDYES, L"&Yes", BS_DEFPUSHBUTTON | WS_GROUP, state.font.get());
    HWND no = AddButton(dialog, IDNO, L"&No", BS_PUSHBUTTON, state.font.get());
    const int buttonsX = (clientW - (2 * buttonW + buttonGap)) / 2;
    MoveWindow(yes, buttonsX, buttonY, buttonW, buttonH, FALSE);
    MoveWindow(no, buttonsX + buttonW + buttonGap, buttonY, buttonW, buttonH, FALSE);
    // Makes Enter choose Yes; the button style alone only gives it the default look.
    SendMessageW(dialog, DM_SETDEFID, IDYES, 0);

    // Centred on the work area of the monitor the program is on.
    RECT frame{0, 0, clientW, clientH};
    ClientToWindowRect(frame, static_cast<DWORD>(GetWindowLongW(dialog, GWL_STYLE)),
                       static_cast<DWORD>(GetWindowLongW(dialog, GWL_EXSTYLE)), dpi);
    const int frameW = frame.right - frame.left;
    const int frameH = frame.bottom - frame.top;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    // Without an owner this falls back to the primary monitor. The work area leaves out the
    // taskbar, and its left and top are added below because a second monitor need not start at 0.
    GetMonitorInfoW(MonitorFromWindow(GetWindow(dialog, GW_OWNER), MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
    const RECT& work = monitor.rcWork;
    SetWindowPos(dialog, nullptr, work.left + (work.right - work.left - frameW) / 2,
                 work.top + (work.bottom - work.top - frameH) / 2, frameW, frameH,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetFocus(yes);
}

void PaintIcon(HWND dialog, const DialogState& state) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(dialog, &ps);
    DrawIconEx(dc, state.iconAt.x, state.iconAt.y, state.icon, state.iconSize, state.iconSize, 0,
               nullptr, DI_NORMAL);
    EndPaint(dialog, &ps);
}

INT_PTR CALLBACK ConfirmProc(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, so that message uses lp instead and
    // WM_PAINT checks before painting.
    auto* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (msg) {
        case WM_INITDIALOG:
            SetWindowLongPtrW(dialog, DWLP_USER, lp);
            Layout(dialog, *reinterpret_cast<DialogState*>(lp));
            MessageBeep(MB_ICONQUESTION);
            return FALSE;  // the focus is set: Yes
        case WM_PAINT:
            if (!state) return FALSE;
            PaintIcon(dialog, *state);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wp)) {
                case IDYES:
                    EndDialog(dialog, kResultYes);
                    return TRUE;
                case IDNO:
                case IDCANCEL:  // Escape
                    EndDialog(dialog, kResultNo);
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            // The close button, Alt+F4 or the window menu: no answer given. The
            // dialog manager would turn this into IDCANCEL, the same as No.
            EndDialog(dialog, kResultClosed);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

Answer AskConfirm(HWND owner, const std::wstring& text) {
    DialogState state;
    state.text = WindowsLineBreaks(text);
    // EmptyTemplate copies the title's characters, so the temporary wide string may end with this
    // statement; tmpl itself must last through the dialog call.
    const std::vector<WORD> tmpl = EmptyTemplate(ToWide(frontend::kConfirmTitle).c_str());
    const INT_PTR result = DialogBoxIndirectParamW(
        GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(tmpl.data()), owner,
        ConfirmProc, reinterpret_cast<LPARAM>(&state));
    switch (result) {
        case kResultYes:
            return Answer::Yes;
        case kResultClosed:
            return Answer::Closed;
        // Takes in kResultNo and also a dialog that could not be opened, so a failure never counts
        // as consent.
        default:
            return Answer::No;
    }
}

}  // namespace varnok::win32
