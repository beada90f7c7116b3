#pragma once
#include <QObject>

class QWidget;

namespace varnok::qt {

// Centres a top-level widget on its screen when it is first shown. Only
// once the window is on screen does the window manager's frame have a known
// size, so the widget is placed before it is mapped (no frame counted) and
// set right at its first expose, when the frame is known.
class ScreenCentring : public QObject {
    Q_OBJECT
public:
    explicit ScreenCentring(QWidget* widget);

    // Call from the widget's first non-spontaneous showEvent.
    void Shown();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Centre();

    QWidget* widget_;
    bool awaitingExpose_ = false;
};

}  // namespace varnok::qt
