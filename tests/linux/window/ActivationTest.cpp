// The window's life: the first activation runs discovery once, the status is
// painted before the port work blocks, closing releases an open port.
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include "WindowFixture.h"

namespace varnok::test {
namespace {

constexpr int kOpensPerScan = 32;  // two probes on sixteen ports

using Activation = WindowFixture;

TEST_F(Activation, FirstActivationScansAndReportsNoInstrument) {
    ShowAndWaitForDiscovery();
    EXPECT_EQ(line.opens, kOpensPerScan);
    EXPECT_EQ(window->pnMess->text(), QStringLiteral("Соединение не установлено"));
    EXPECT_EQ(window->pnMess->palette().color(QPalette::WindowText), QColor(255, 0, 0));
    EXPECT_FALSE(window->btnLoad->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST_F(Activation, LaterActivationsDoNotScanAgain) {
    ShowAndWaitForDiscovery();
    ASSERT_EQ(line.opens, kOpensPerScan);

    // Another window takes the focus and gives it back.
    QWidget other;
    other.setWindowTitle("other");
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Minimize and restore.
    window->showMinimized();
    QTest::qWait(20);
    window->showNormal();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    // Activation events straight from the window system.
    for (int i = 0; i < 3; ++i) {
        QEvent activate(QEvent::WindowActivate);
        QCoreApplication::sendEvent(window.get(), &activate);
    }
    QTest::qWait(20);
    EXPECT_EQ(line.opens, kOpensPerScan);
}

// Counts pixels of the status colour navy (allowing for smoothing) in a
// window image, inside rect.
int NavyPixels(const QImage& image, const QRect& rect) {
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.blue() >= 100 && c.red() < 60 && c.green() < 60) ++count;
        }
    return count;
}

TEST_F(Activation, WaitingTextIsOnScreenBeforeThePortScan) {
    QImage atFirstOpen;
    QString textAtFirstOpen;
    line.onOpen = [&](int) {
        if (!atFirstOpen.isNull()) return;
        // What the screen shows now, while discovery blocks in the handler.
        atFirstOpen = window->screen()->grabWindow(window->winId()).toImage();
        textAtFirstOpen = window->pnMess->text();
    };
    ShowAndWaitForDiscovery();
    ASSERT_FALSE(atFirstOpen.isNull());
    EXPECT_EQ(textAtFirstOpen, QStringLiteral("Подождите, пожалуйста..."));
    const QRect status = window->pnMess->geometry();
    EXPECT_GT(NavyPixels(atFirstOpen, status), 50) << "the waiting text was not painted";
    // The button is already greyed: no purple caption is on screen.
    const QImage button = atFirstOpen.copy(window->pnBtn->geometry());
    int purple = 0;
    for (int y = 0; y < button.height(); ++y)
        for (int x = 0; x < button.width(); ++x)
            if (button.pixelColor(x, y) == QColor(128, 0, 128)) ++purple;
    EXPECT_EQ(purple, 0);
}

TEST_F(Activation, InstrumentFoundThenCloseReleasesThePort) {
    line.instrumentPort = 3;
    ShowAndWaitForDiscovery();
    EXPECT_EQ(window->pnMess->text(), QStringLiteral("Соединение установлено"));
    EXPECT_EQ(window->pnMess->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_TRUE(window->btnLoad->isEnabled());
    ASSERT_TRUE(line.closed.empty());

    window->close();
    EXPECT_EQ(line.closed, std::vector<varnok::PortHandle>{FakeLine::kHandle});
}

TEST_F(Activation, CloseWithoutPortTouchesNoPort) {
    ShowAndWaitForDiscovery();
    window->close();
    EXPECT_TRUE(line.closed.empty());
}

TEST_F(Activation, ClickWithoutInstrumentSearchesAgain) {
    ShowAndWaitForDiscovery();
    ASSERT_EQ(line.opens, kOpensPerScan);
    // The button is disabled after a failed scan; enabled by hand it still
    // runs the load command, which starts with a new scan.
    window->SetLoadEnabled(true);
    QTest::mouseClick(window->btnLoad, Qt::LeftButton);
    EXPECT_EQ(line.opens, 2 * kOpensPerScan);
    EXPECT_EQ(window->pnMess->text(), QStringLiteral("Соединение не установлено"));
}

}  // namespace
}  // namespace varnok::test
