#include "win32/window/LoadButton.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <string>

#include "frontend/MainWindowLook.h"
#include "win32/text/WideText.h"
#include "win32/window/WindowNames.h"

namespace varnok::win32 {

namespace {

constexpr COLORREF kPurple =
    RGB(frontend::kPurple.red, frontend::kPurple.green, frontend::kPurple.blue);

// Draws the button's face; returns the rectangle left for the caption.
RECT DrawFace(const DRAWITEMSTRUCT& item, bool pressed, bool disabled, bool focused) {
    RECT rc = item.rcItem;
    if (IsAppThemed()) {
        if (HTHEME theme = OpenThemeData(item.hwndItem, L"BUTTON")) {
            const int state = disabled  ? PBS_DISABLED
                              : pressed ? PBS_PRESSED
                              : focused ? PBS_DEFAULTED
                                        : PBS_NORMAL;
            if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state))
                DrawThemeParentBackground(item.hwndItem, item.hDC, &rc);
            DrawThemeBackground(theme, item.hDC, BP_PUSHBUTTON, state, &rc, nullptr);
            RECT content = rc;
            GetThemeBackgroundContentRect(theme, item.hDC, BP_PUSHBUTTON, state, &rc, &content);
            CloseThemeData(theme);
            return content;
        }
    }
    FillRect(item.hDC, &rc, GetSysColorBrush(COLOR_BTNFACE));
    UINT frame = DFCS_BUTTONPUSH;
    if (pressed) frame |= DFCS_PUSHED;
    DrawFrameControl(item.hDC, &rc, DFC_BUTTON, frame);
    InflateRect(&rc, -2, -2);
    if (pressed) OffsetRect(&rc, 1, 1);
    return rc;
}

// The system's own procedure of the button class.
WNDPROC g_buttonProc = nullptr;

// An owner-drawn button reports a second press within the double-click time
// as BN_DOUBLECLICKED and never as a click. A push button takes it as a
// press like any other (drawn pressed, a click when released over it), and
// so does this one: a double-click is two clicks.
LRESULT CALLBACK LoadButtonProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_LBUTTONDBLCLK) msg = WM_LBUTTONDOWN;
    return CallWindowProcW(g_buttonProc, hwnd, msg, wp, lp);
}

}  // namespace

HWND CreateLoadButton(HWND panel, int id, HINSTANCE instance) {
    HWND button =
        CreateWindowExW(0, L"BUTTON", ToWide(frontend::kLoadCaption).c_str(),
                        WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, panel,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    if (button) {
        g_buttonProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&LoadButtonProc)));
    }
    return button;
}

void DrawLoadButton(const DRAWITEMSTRUCT& item, HFONT font) {
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;
    RECT content = DrawFace(item, pressed, disabled, focused);

    const int length = GetWindowTextLengthW(item.hwndItem);
    std::wstring caption(static_cast<std::size_t>(length) + 1, L'\0');
    caption.resize(static_cast<std::size_t>(
        GetWindowTextW(item.hwndItem, caption.data(), static_cast<int>(caption.size()))));

    HGDIOBJ oldFont = SelectObject(item.hDC, font);
    SetBkMode(item.hDC, TRANSPARENT);
    const UINT format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    if (disabled && !IsAppThemed()) {
        // The classic greyed caption: a white shadow under the grey text.
        RECT shadow = content;
        OffsetRect(&shadow, 1, 1);
        SetTextColor(item.hDC, GetSysColor(COLOR_BTNHIGHLIGHT));
        DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &shadow, format);
    }
    SetTextColor(item.hDC, disabled ? GetSysColor(COLOR_GRAYTEXT) : kPurple);
    DrawTextW(item.hDC, caption.c_str(), static_cast<int>(caption.size()), &content, format);
    SelectObject(item.hDC, oldFont);

    if (focused && !disabled && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(item.hDC, &focus);
    }
}

}  // namespace varnok::win32
