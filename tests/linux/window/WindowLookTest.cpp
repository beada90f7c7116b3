// How the main window looks: caption, size, title bar, fonts, layout.
#include <QApplication>
#include <QEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <string>

#include "StatusColours.h"
#include "WindowFixture.h"
#include "WindowPlace.h"
#include "frontend/Version.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

const QColor kPurple(128, 0, 128);

using WindowLook = WindowFixture;

TEST_F(WindowLook, CaptionCarriesTheVersion) {
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("Загрузка параметров расходомера (вер." VARNOK_VERSION ")"));
}

TEST_F(WindowLook, ComponentsHaveTheirNames) {
    EXPECT_EQ(window->objectName(), "fmMain");
    EXPECT_EQ(window->findChild<QFrame*>("pnBtn"), window->pnBtn);
    EXPECT_EQ(window->findChild<QPushButton*>("btnLoad"), window->btnLoad);
    EXPECT_EQ(window->findChild<QLabel*>("pnMess"), window->pnMess);
    // The file dialog is made when it is first shown (FileDialogsTest).
    ASSERT_NE(window->OpenDialog, nullptr);
    EXPECT_EQ(window->btnLoad->parentWidget(), window->pnBtn);
}

TEST_F(WindowLook, CarriesItsOwnIconAt32Pixels) {
    const QIcon icon = window->windowIcon();
    ASSERT_FALSE(icon.isNull()) << "the window icon did not load";
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
}

TEST_F(WindowLook, StartsWithEmptyStatusAndEnabledButton) {
    EXPECT_TRUE(window->pnMess->text().isEmpty());
    EXPECT_TRUE(window->btnLoad->isEnabled());
    EXPECT_EQ(window->btnLoad->text(), QStringLiteral("ВЫПОЛНИТЬ ЗАГРУЗКУ"));
}

TEST_F(WindowLook, TitleBarOffersNoMaximize) {
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
}

TEST_F(WindowLook, FirstShownAtClientSizeInTheMiddleOfTheScreen) {
    ShowAndWaitForDiscovery();
    EXPECT_EQ(window->size(), QSize(491, 94));
    // With a window manager the window is placed with the frame it was told
    // of before the show, and set right at its first paint should the frame
    // it got differ.
    QPoint offset;
    const bool centred = WaitUntilCentred(*window, kWindowManagerMs, offset);
    EXPECT_TRUE(centred) << "window centre is off the screen centre by " << offset.x() << ","
                         << offset.y();
}

TEST_F(WindowLook, ResizableStatusLineKeepsItsFrames) {
    EXPECT_NE(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->pnBtn->frameShape(), QFrame::Panel);
    EXPECT_EQ(window->pnBtn->frameShadow(), QFrame::Raised);
    EXPECT_EQ(window->pnBtn->lineWidth(), 1);
    EXPECT_EQ(window->pnMess->frameShape(), QFrame::Panel);
    EXPECT_EQ(window->pnMess->frameShadow(), QFrame::Raised);
    EXPECT_EQ(window->pnMess->lineWidth(), 1);
}

TEST_F(WindowLook, FontsAndColours) {
    const QFont status = window->pnMess->font();
    EXPECT_EQ(status.family(), "Courier New");
    EXPECT_TRUE(status.bold());
    EXPECT_EQ(status.pixelSize(), 13);
    EXPECT_EQ(window->font(), status);
    EXPECT_EQ(window->palette().color(QPalette::WindowText), kNavy);
    EXPECT_EQ(window->pnMess->palette().color(QPalette::WindowText), kNavy);

    const QFont button = window->btnLoad->font();
    EXPECT_EQ(button.family(), "Times New Roman");
    EXPECT_TRUE(button.bold());
    EXPECT_EQ(button.pixelSize(), 21);
    const QPalette pal = window->btnLoad->palette();
    EXPECT_EQ(pal.color(QPalette::Active, QPalette::ButtonText), kPurple);
    EXPECT_EQ(pal.color(QPalette::Inactive, QPalette::ButtonText), kPurple);
    // A disabled button greys its caption.
    EXPECT_NE(pal.color(QPalette::Disabled, QPalette::ButtonText), kPurple);
}

// The layout at several window sizes: the button panel spans the top at
// 41 px, the button covers it, the status line takes the rest.
class WindowLayout : public WindowFixture, public ::testing::WithParamInterface<QSize> {};

TEST_P(WindowLayout, ButtonOnTopStatusLineBelow) {
    ShowAndWaitForDiscovery();
    const QSize size = GetParam();
    window->resize(size);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == size; }, 2000));

    EXPECT_EQ(window->pnBtn->geometry(), QRect(0, 0, size.width(), 41));
    EXPECT_TRUE(window->btnLoad->geometry().contains(window->pnBtn->rect()))
        << "button does not cover its panel";
    EXPECT_EQ(window->pnMess->geometry(), QRect(0, 41, size.width(), size.height() - 41));
    EXPECT_EQ(window->pnMess->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(window->pnMess->wordWrap());
}

INSTANTIATE_TEST_SUITE_P(Sizes, WindowLayout,
                         ::testing::Values(QSize(491, 94), QSize(700, 300), QSize(320, 60),
                                           QSize(900, 120)),
                         [](const auto& testCase) {
                             return std::to_string(testCase.param.width()) + "x" +
                                    std::to_string(testCase.param.height());
                         });

// The longest texts fit on one line at the initial size, with the fonts
// fontconfig really supplies (Liberation Mono and Serif stand in for
// Courier New and Times New Roman), and those fonts carry Cyrillic.
struct FitCase {
    const char* name;
    const char* widget;
    const char* text;
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.widget << " \"" << c.text << '"'; }

class TextFit : public WindowFixture, public ::testing::WithParamInterface<FitCase> {};

TEST_P(TextFit, FitsOnOneLineAtTheInitialSize) {
    ShowAndWaitForDiscovery();
    ASSERT_EQ(window->size(), QSize(491, 94));
    auto* widget = window->findChild<QWidget*>(GetParam().widget);
    ASSERT_NE(widget, nullptr);
    const QString text = QString::fromUtf8(GetParam().text);
    const QFontMetrics metrics(widget->font());
    for (const QChar ch : text)
        EXPECT_TRUE(metrics.inFont(ch))
            << QFontInfo(widget->font()).family().toStdString() << " lacks U+" << std::hex
            << static_cast<unsigned>(ch.unicode());
    EXPECT_LE(metrics.horizontalAdvance(text), widget->contentsRect().width())
        << "in " << QFontInfo(widget->font()).family().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextFit,
    ::testing::Values(FitCase{"LongestStatus", "pnMess",
                              "Установите в приборе коммуникационный протокол \"точка-точка\""},
                      FitCase{"UnsupportedInstrument", "pnMess",
                              "Подключённый прибор не поддерживает загрузку"},
                      FitCase{"ButtonCaption", "btnLoad", "ВЫПОЛНИТЬ ЗАГРУЗКУ"}),
    varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test

namespace varnok::test {
namespace {

// Whether the window's parts were there, shown, when it was first painted.
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(TfmMain* window) : window_(window) {
        window->installEventFilter(this);
    }

    bool painted = false;
    bool partsThen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (!painted && watched == window_ && e->type() == QEvent::Paint) {
            painted = true;
            partsThen = window_->btnLoad && window_->btnLoad->isVisible() && window_->pnMess &&
                        window_->pnMess->isVisible();
        }
        return QObject::eventFilter(watched, e);
    }

private:
    TfmMain* window_;
};

// The program's own window makes its parts at its first paint, once the
// window is on screen; painted, it is the same window as the one made whole.
TEST(ProgramWindow, PartsMadeAtTheFirstPaintMakeTheSameWindow) {
    FakeLine line;
    line.instrumentPort = 3;
    TfmMain window(line, line, TfmMain::ProgramStart{});
    EXPECT_EQ(window.pnBtn, nullptr);
    EXPECT_EQ(window.btnLoad, nullptr);
    EXPECT_EQ(window.windowTitle(),
              QStringLiteral("Загрузка параметров расходомера (вер." VARNOK_VERSION ")"));
    EXPECT_EQ(window.size(), QSize(491, 94));
    FirstPaintWatch watch(&window);

    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return watch.painted; }, 5000)) << "never painted";
    EXPECT_TRUE(watch.partsThen) << "the first paint came without the parts";
    ASSERT_NE(window.btnLoad, nullptr) << "the parts were not made at the first paint";
    EXPECT_EQ(window.findChild<QFrame*>("pnBtn"), window.pnBtn);
    EXPECT_EQ(window.findChild<QPushButton*>("btnLoad"), window.btnLoad);
    EXPECT_EQ(window.findChild<QLabel*>("pnMess"), window.pnMess);
    EXPECT_NE(window.OpenDialog, nullptr);
    EXPECT_EQ(window.btnLoad->text(), QStringLiteral("ВЫПОЛНИТЬ ЗАГРУЗКУ"));
    EXPECT_EQ(window.btnLoad->font().family(), "Times New Roman");
    EXPECT_EQ(window.pnMess->font().family(), "Courier New");
    for (QWidget* part :
         {static_cast<QWidget*>(window.pnBtn), static_cast<QWidget*>(window.btnLoad),
          static_cast<QWidget*>(window.pnMess)})
        EXPECT_TRUE(part->isVisible()) << part->objectName().toStdString() << " is hidden";
    EXPECT_EQ(window.pnBtn->geometry(), QRect(0, 0, 491, 41));
    EXPECT_EQ(window.pnMess->geometry(), QRect(0, 41, 491, 53));

    // Activated and scanned as the other window is, and the button holds the
    // keyboard focus: Space loads without a click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return line.opens > 0; }, 5000))
        << "the first activation did not run discovery";
    EXPECT_EQ(window.pnMess->text(), QStringLiteral("Соединение установлено"));
    // (Qt's offscreen platform gives no window the keyboard focus.)
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        EXPECT_EQ(QApplication::focusWidget(), window.btnLoad)
            << "the button has no keyboard focus";
    }
    QPoint offset;
    EXPECT_TRUE(WaitUntilCentred(window, kWindowManagerMs, offset))
        << "not centred with its frame: off by " << offset.x() << "," << offset.y();
    window.close();
    while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
}

}  // namespace
}  // namespace varnok::test
