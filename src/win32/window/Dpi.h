#pragma once
#include <windows.h>

namespace varnok::win32 {

// The window's pixel sizes and fonts are given for 96 dots per inch and
// scaled to the monitor's. The calls newer than Windows 7 are looked up at
// run time, so the program still starts there (at the system DPI).

inline constexpr UINT kBaseDpi = 96;

// Declares the process aware of each monitor's DPI (per-monitor v2 where the
// system has it, else system-wide awareness). The manifest says the same;
// this covers a copy of the program without its manifest.
void DeclareDpiAwareness();

// The DPI of the monitor that shows the window (the system DPI before
// Windows 10).
UINT WindowDpi(HWND hwnd);

// The DPI of the primary monitor, for windows not yet created.
UINT SystemDpi();

inline int Scaled(int px, UINT dpi) { return MulDiv(px, static_cast<int>(dpi), kBaseDpi); }

// The window rectangle for a client rectangle at the given DPI.
void ClientToWindowRect(RECT& rect, DWORD style, DWORD exStyle, UINT dpi);

// The message font (what message boxes use) at the given DPI.
HFONT CreateMessageFont(UINT dpi);

}  // namespace varnok::win32
