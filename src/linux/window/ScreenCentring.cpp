#include "linux/window/ScreenCentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace varnok::qt {

ScreenCentring::ScreenCentring(QWidget* widget) : QObject(widget), widget_(widget) {}

void ScreenCentring::Centre() {
    QScreen* scr = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    if (!scr) return;
    QRect frame = widget_->frameGeometry();
    frame.moveCenter(scr->availableGeometry().center());
    if (frame.topLeft() != widget_->frameGeometry().topLeft()) widget_->move(frame.topLeft());
}

void ScreenCentring::Shown() {
    Centre();
    if (QWindow* w = widget_->windowHandle()) {
        w->installEventFilter(this);
        awaitingExpose_ = true;
    }
}

bool ScreenCentring::eventFilter(QObject* watched, QEvent* e) {
    if (awaitingExpose_ && e->type() == QEvent::Expose && watched == widget_->windowHandle() &&
        widget_->windowHandle()->isExposed()) {
        awaitingExpose_ = false;
        watched->removeEventFilter(this);
        Centre();
    }
    return QObject::eventFilter(watched, e);
}

}  // namespace varnok::qt
