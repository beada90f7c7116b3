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

bool OnX() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

QEvent::Type CheckFrameEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace

ScreenCentring::ScreenCentring(QWidget* widget) : QObject(widget), widget_(widget) {}

ScreenCentring::~ScreenCentring() = default;

void ScreenCentring::Ask(std::unique_ptr<FrameExtentsRequest> early) {
    if (frame_) return;
    if (early)
        frame_ = std::move(early);
    else if (OnX())
        frame_ = std::make_unique<FrameExtentsRequest>(
            KindOfWindow(widget_->windowFlags(), widget_->size()));
}

void ScreenCentring::Shown() {
    std::optional<QMargins> frame;
    if (frame_ && OnX()) frame = frame_->Answer(kAnswerLimit);
    placedWith_ = frame.value_or(QMargins());
    Centre(placedWith_);
    // The frame the window gets is read after its first paint whatever the
    // answer: a window manager that gave none, or another frame, is set
    // right then. What that read needs is asked now, with the map.
    checkFrame_ = OnX();
    if (checkFrame_) AskFrameAroundAhead();
    frame_.reset();  // its connection and stand-in are not needed any more
    if (QWindow* w = widget_->windowHandle(); w && checkFrame_) w->installEventFilter(this);
}

bool ScreenCentring::eventFilter(QObject* watched, QEvent* e) {
    // The window's first exposure: once it is painted, a frame other than
    // the one it was placed with sets the place right.
    if (checkFrame_ && watched == widget_->windowHandle() && e->type() == QEvent::Expose) {
        checkFrame_ = false;
        watched->removeEventFilter(this);
        // Before anything else the exposure set off (the window's discovery,
        // which blocks while it scans): the frame is set right first.
        QCoreApplication::postEvent(this, new QEvent(CheckFrameEvent()), Qt::HighEventPriority);
    }
    return QObject::eventFilter(watched, e);
}

void ScreenCentring::customEvent(QEvent* e) {
    if (e->type() == CheckFrameEvent()) CheckFrame();
}

void ScreenCentring::CheckFrame() {
    if (const auto frame = FrameAround(widget_); frame && *frame != placedWith_) {
        placedWith_ = *frame;
        Centre(*frame);
    }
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
