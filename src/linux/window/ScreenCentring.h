#pragma once
#include <QObject>

class QWidget;

namespace varnok::qt {

// Centres a top-level widget on its screen when it is first shown, with the
// window manager's frame counted. The frame is asked of the window manager
// before the window appears (FrameExtents), so the window opens in its place
// and never moves there later; a window manager that cannot tell gets the
// window area itself centred.
//
// (Measuring the frame once the window is on screen races the window
// manager: while it is still building the frame, the toolkit's fallback
// measures a frame window of 1 x 1 pixels, and a window centred by it stands
// with its corner in the middle of the screen.)
class ScreenCentring : public QObject {
    Q_OBJECT
public:
    explicit ScreenCentring(QWidget* widget);

    // Call from the widget's first showEvent, before the window is mapped.
    void Shown();

private:
    QWidget* widget_;
};

}  // namespace varnok::qt
