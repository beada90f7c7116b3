#include "linux/window/ScreenCentring.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "linux/window/FrameExtents.h"

namespace varnok::qt {

ScreenCentring::ScreenCentring(QWidget* widget) : QObject(widget), widget_(widget) {}

void ScreenCentring::Shown() {
    QScreen* scr = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    if (!scr) return;
    const QMargins frame = AskFrameExtents(widget_).value_or(QMargins());
    QRect outer(QPoint(0, 0), widget_->size().grownBy(frame));
    outer.moveCenter(scr->availableGeometry().center());
    // The window area's own place: the frame's corner plus its left and top.
    widget_->setGeometry(
        QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), widget_->size()));
}

}  // namespace varnok::qt
