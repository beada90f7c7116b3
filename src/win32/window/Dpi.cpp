/*
 * Resolves the newer DPI calls from USER32 by name at run time and falls back to older ones where
 * a lookup gives null or a call fails. Awareness has to be declared before the process makes
 * windows or asks for a DPI, since Windows fixes it by then. The window's DPI, the frame size and
 * the message font each try the per-DPI call first, and SystemDpi is the common fallback for the
 * DPI itself.
 */
#include "win32/window/Dpi.h"

namespace varnok::win32 {

namespace {

// The newer functions, taken from USER32 when it has them.
template <typename Fn>
Fn User32Function(const char* name) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) return nullptr;
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

using SetContextFn = BOOL(WINAPI*)(HANDLE);
using SetAwareFn = BOOL(WINAPI*)();
using DpiForWindowFn = UINT(WINAPI*)(HWND);
using AdjustForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using ParametersForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);

// DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, spelled out for headers that
// lack it.
const HANDLE kPerMonitorAwareV2 = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-4));

}  // namespace

void DeclareDpiAwareness() {
    if (auto setContext = User32Function<SetContextFn>("SetProcessDpiAwarenessContext")) {
        if (setContext(kPerMonitorAwareV2)) return;
        // Refused also when the manifest has declared it already.
        if (GetLastError() == ERROR_ACCESS_DENIED) return;
    }
    // Reached when the newer call is absent or fails for a reason other than access denied, such
    // as a system that does not know the v2 context.
    if (auto setAware = User32Function<SetAwareFn>("SetProcessDPIAware")) setAware();
}

UINT SystemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kBaseDpi;
}

UINT WindowDpi(HWND hwnd) {
    // Looked up once; a null result is kept too, so later calls go straight to the system DPI.
    static const auto dpiForWindow = User32Function<DpiForWindowFn>("GetDpiForWindow");
    if (dpiForWindow && hwnd) {
        const UINT dpi = dpiForWindow(hwnd);
        if (dpi > 0) return dpi;
    }
    return SystemDpi();
}

// Grows rect in place; the FALSE means a window without a menu bar.
void ClientToWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi) {
    static const auto adjust = User32Function<AdjustForDpiFn>("AdjustWindowRectExForDpi");
    if (adjust && adjust(&rect, style, FALSE, exStyle, dpi)) return;
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
}

HFONT CreateMessageFont(UINT dpi) {
    static const auto parametersForDpi =
        User32Function<ParametersForDpiFn>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (parametersForDpi &&
        parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0, dpi))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) {
        // Given at the system DPI; bring it to the window's.
        LOGFONTW font = metrics.lfMessageFont;
        // A height of -12 at a system DPI of 96 becomes -18 for 144; the sign, which marks
        // character height, is kept.
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(SystemDpi()));
        return CreateFontIndirectW(&font);
    }
    return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

}  // namespace varnok::win32
