#pragma once
#include <QMargins>
#include <QObject>
#include <memory>

class QWidget;

namespace varnok::qt {

class FrameExtentsRequest;

// Centres a top-level widget on its screen when it is first shown, with the
// window manager's frame counted. The frame is asked of the window manager
// before the window appears (FrameExtents), so the window opens in its place
// and never moves there later; a window manager that cannot tell gets the
// window area itself centred.
//
// The question goes out early (Ask, while the window is being built), and
// the first show waits only for what of the answer has not come yet. A
// window manager that has not answered within a second gets the window
// centred without the frame, and set right at its first paint if the answer
// has come by then.
//
// (Measuring the frame once the window is on screen races the window
// manager: while it is still building the frame, the toolkit's fallback
// measures a frame window of 1 x 1 pixels, and a window centred by it stands
// with its corner in the middle of the screen.)
class ScreenCentring : public QObject {
    Q_OBJECT
public:
    explicit ScreenCentring(QWidget* widget);
    ~ScreenCentring() override;

    // Asks the window manager for the frame now (this makes the native
    // window). Call once the window's flags and size are set.
    void Ask();

    // Call from the widget's first showEvent, before the window is mapped.
    void Shown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Centre(const QMargins& frame);

    QWidget* widget_;
    std::unique_ptr<FrameExtentsRequest> frame_;
    bool frameLate_ = false;  // shown before the window manager answered
};

}  // namespace varnok::qt
