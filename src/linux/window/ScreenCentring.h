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
// The question goes out early (Ask: best before the application is made, or
// while the window is built), and the first show waits only for what of the
// answer has not come yet, at most a second. Right after the first paint the
// frame the window manager has actually put around the window is read:
// should it differ from the answer (a rule of the window manager's for this
// program, no answer in time, or none at all), the window is set right then.
// The first paint does not wait for that read (a round trip to the X server,
// which on a busy machine costs milliseconds).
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

    // Asks the window manager for the frame now, about a window of the
    // widget's flags and size, unless `early` already asked about one.
    // Call once the window's flags and size are set.
    void Ask(std::unique_ptr<FrameExtentsRequest> early = nullptr);

    // Call from the widget's first showEvent, before the window is mapped
    // (and after Ask).
    void Shown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void customEvent(QEvent* e) override;

private:
    void Centre(const QMargins& frame);
    void CheckFrame();  // the real frame against the one the window was placed with

    QWidget* widget_;
    std::unique_ptr<FrameExtentsRequest> frame_;
    QMargins placedWith_;      // the frame the window was centred with
    bool checkFrame_ = false;  // read the real frame after the first paint
};

}  // namespace varnok::qt
