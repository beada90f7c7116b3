/*
 * Builds the fonts from a family name plus a style hint for font matching; sizes in pixels do not
 * follow the screen's DPI.
 */
#include "linux/window/WindowFonts.h"

#include <QString>

namespace varnok::qt {

QFont StatusFont() {
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setBold(true);
    f.setPixelSize(13);
    return f;
}

QFont ButtonFont() {
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setBold(true);
    f.setPixelSize(21);
    return f;
}

}  // namespace varnok::qt
