#pragma once
#include <QFont>

namespace varnok::qt {

// The main window's two fonts. The window itself and its status line:
// Courier New, bold, 13 px. The load button's caption: Times New Roman,
// bold, 21 px. fontconfig stands Liberation Mono and Liberation Serif in for
// them where they are missing.
QFont StatusFont();
QFont ButtonFont();

}  // namespace varnok::qt
