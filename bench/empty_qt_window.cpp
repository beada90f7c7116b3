// The yardstick of the start-up benchmark: the least a Qt Widgets program
// does to show a window of VarnokLoader's size with the texts that window
// shows at its first paint, in its fonts: the caption (with the version) as
// its title, the window's own font (the status line's), and the load
// button's caption, painted in the button's font and colour where the button
// stands. No widgets inside it, no icons, no frame request.
#include <QApplication>
#include <QPainter>
#include <QWidget>

#include "frontend/MainWindowLook.h"
#include "linux/window/WindowFonts.h"

namespace {

class TextWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        using namespace varnok::frontend;
        QPainter painter(this);
        painter.setFont(varnok::qt::ButtonFont());
        painter.setPen(QColor(kPurple.red, kPurple.green, kPurple.blue));
        painter.drawText(QRect(0, 0, width(), kButtonPanelHeight), Qt::AlignCenter,
                         QString::fromUtf8(kLoadCaption));
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    using namespace varnok::frontend;
    QApplication app(argc, argv);
    TextWindow window;
    window.setWindowTitle(QString::fromUtf8(kCaption) + QString::fromUtf8(kVersionSuffix));
    window.setFont(varnok::qt::StatusFont());
    window.resize(kClientWidth, kClientHeight);
    window.show();
    return app.exec();
}
