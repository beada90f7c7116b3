/*
 * Implements a small window class whose paint handler draws a bevelled face and centred text. Each
 * window's font and colour sit in a heap record: WM_NCCREATE allocates it and hangs it on
 * GWLP_USERDATA, the setters change it, painting reads it and WM_NCDESTROY frees it. The class
 * must be registered before a panel is created.
 */
#include "win32/window/Panel.h"

#include <string>

#include "win32/window/WindowNames.h"

namespace varnok::win32 {

namespace {

struct PanelLook {
    HFONT font = nullptr;
    COLORREF colour = RGB(0, 0, 0);
};

// Null before WM_NCCREATE has run and after WM_NCDESTROY, so callers test the result. The cast
// holds only for windows of this class.
PanelLook* LookOf(HWND panel) {
    return reinterpret_cast<PanelLook*>(GetWindowLongPtrW(panel, GWLP_USERDATA));
}

void PaintPanel(HWND panel) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(panel, &ps);
    RECT rc;
    GetClientRect(panel, &rc);
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);

    const int length = GetWindowTextLengthW(panel);
    if (length > 0) {
        // The extra character is room for the terminator GetWindowTextW writes. Its return value
        // leaves the terminator out, so the resize trims the string to the characters copied.
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(panel, text.data(), static_cast<int>(text.size()))));
        const PanelLook* look = LookOf(panel);
        HGDIOBJ oldFont = nullptr;
        if (look && look->font) oldFont = SelectObject(dc, look->font);
        SetTextColor(dc, look ? look->colour : RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        // Keeps the text inside the bevel: a 100 by 20 panel leaves the rectangle from 1,1 to
        // 99,19.
        InflateRect(&rc, -1, -1);
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        if (oldFont) SelectObject(dc, oldFont);
    }
    EndPaint(panel, &ps);
}

LRESULT CALLBACK PanelProc(HWND panel, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_NCCREATE:
            SetWindowLongPtrW(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new PanelLook));
            break;
        case WM_NCDESTROY:
            delete LookOf(panel);
            SetWindowLongPtrW(panel, GWLP_USERDATA, 0);
            break;
        case WM_ERASEBKGND:
            return 1;  // WM_PAINT fills the whole panel
        case WM_PAINT:
            PaintPanel(panel);
            return 0;
        case WM_SIZE:
            // The text is centred: a new size moves all of it.
            InvalidateRect(panel, nullptr, FALSE);
            break;
        case WM_COMMAND:
        case WM_DRAWITEM:
        case WM_NOTIFY:
            // Sent, not posted, so that the parent's answer returns to the child and structures
            // behind lp are still valid.
            return SendMessageW(GetParent(panel), msg, wp, lp);
        default:
            break;
    }
    return DefWindowProcW(panel, msg, wp, lp);
}

}  // namespace

void RegisterPanelClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = PanelProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = nullptr;
    wc.lpszClassName = kPanelClass;
    RegisterClassExW(&wc);
}

HWND CreatePanel(HWND parent, int id, HINSTANCE instance) {
    // The panel starts with no size and shows nothing until it is given one. WS_CLIPCHILDREN keeps
    // the full fill in PaintPanel off the children.
    return CreateWindowExW(0, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0,
                           parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                           nullptr);
}

void SetPanelFont(HWND panel, HFONT font) {
    if (PanelLook* look = LookOf(panel)) look->font = font;
    InvalidateRect(panel, nullptr, FALSE);
}

void SetPanelTextColour(HWND panel, COLORREF colour) {
    if (PanelLook* look = LookOf(panel)) look->colour = colour;
    InvalidateRect(panel, nullptr, FALSE);
}

}  // namespace varnok::win32
