#pragma once
#include <QIcon>

namespace varnok::qt {

// The window's icons, drawn into the program (icons/draw_icons.py): shown
// without reading a file or loading an image plug-in, which would cost the
// window's start a few milliseconds.

// The main window's own icon: a small cable plug.
QIcon PlugIcon();

// The program's icon, for its other windows: a D-sub serial plug.
QIcon ProgramIcon();

}  // namespace varnok::qt
