#pragma once
#include <windows.h>

namespace varnok::win32 {

// A panel like the VCL's: button-face background and a raised one-pixel
// bevel. Its window text, when it has one, is drawn on one line, centred
// both ways, in the panel's font and colour. Notifications from its
// children (clicks, owner drawing) go on to the panel's parent.
void RegisterPanelClass(HINSTANCE instance);

HWND CreatePanel(HWND parent, int id, HINSTANCE instance);

// The font is not owned by the panel; it must live as long as the panel.
void SetPanelFont(HWND panel, HFONT font);
void SetPanelTextColour(HWND panel, COLORREF colour);

}  // namespace varnok::win32
