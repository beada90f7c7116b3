#pragma once
#include <windows.h>

namespace varnok::win32 {

// The load button is drawn by the window so that its caption can be purple:
// a standard push button (themed where the system has themes on), the
// caption centred in the given font, purple while enabled and greyed while
// disabled, and the focus rectangle when it has the keyboard focus. Like a
// push button it takes a quick second press as a press, not as a
// double-click.
HWND CreateLoadButton(HWND panel, int id, HINSTANCE instance);
void DrawLoadButton(const DRAWITEMSTRUCT& item, HFONT font);

}  // namespace varnok::win32
