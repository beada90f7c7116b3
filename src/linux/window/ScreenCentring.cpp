#include "linux/window/ScreenCentring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "linux/window/FrameExtents.h"

namespace varnok::qt {

namespace {

// How long the first show waits for the window manager's answer. A running
// window manager answers within milliseconds even on a busy machine; one
// that takes longer does not hold the window back further.
constexpr std::chrono::milliseconds kAnswerLimit(1000);

}  // namespace

ScreenCentring::ScreenCentring(QWidget* widget) : QObject(widget), widget_(widget) {}

ScreenCentring::~ScreenCentring() = default;

void ScreenCentring::Ask() {
    if (!frame_) frame_ = std::make_unique<FrameExtentsRequest>(widget_);
}

void ScreenCentring::Shown() {
    Ask();
    const auto frame = frame_->Answer(kAnswerLimit);
    Centre(frame.value_or(QMargins()));
    frameLate_ = !frame && frame_->Asked();
    if (QWindow* w = widget_->windowHandle(); w && frameLate_) w->installEventFilter(this);
}

bool ScreenCentring::eventFilter(QObject* watched, QEvent* e) {
    // The window's first paint: a late answer sets the place right.
    if (frameLate_ && watched == widget_->windowHandle() && e->type() == QEvent::Expose) {
        frameLate_ = false;
        watched->removeEventFilter(this);
        if (const auto frame = frame_->Answer()) Centre(*frame);
    }
    return QObject::eventFilter(watched, e);
}

void ScreenCentring::Centre(const QMargins& frame) {
    QScreen* scr = widget_->screen() ? widget_->screen() : QGuiApplication::primaryScreen();
    if (!scr) return;
    QRect outer(QPoint(0, 0), widget_->size().grownBy(frame));
    outer.moveCenter(scr->availableGeometry().center());
    // The window area's own place: the frame's corner plus its left and top.
    widget_->setGeometry(
        QRect(outer.topLeft() + QPoint(frame.left(), frame.top()), widget_->size()));
}

}  // namespace varnok::qt
