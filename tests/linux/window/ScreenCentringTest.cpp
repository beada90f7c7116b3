// The frame question and the centring it serves, on a real X server with a
// window manager (run_under_x.sh); on Qt's offscreen platform there is no
// frame to ask about.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WindowFixture.h"
#include "WindowPlace.h"
#include "linux/window/FrameExtents.h"
#include "linux/window/MainForm.h"
#include "linux/window/ScreenCentring.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using qt::FrameExtentsRequest;
using qt::KindOfWindow;

bool OnX() { return QGuiApplication::platformName() == QStringLiteral("xcb"); }

xcb_connection_t* Connection() {
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The Motif hints the toolkit has set on a window, or none.
std::array<std::uint32_t, 5> MotifHintsOf(QWidget& w) {
    xcb_connection_t* c = Connection();
    const char* name = "_MOTIF_WM_HINTS";
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    std::array<std::uint32_t, 5> hints{};
    if (atom == nullptr) return hints;
    auto* reply = xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, static_cast<xcb_window_t>(w.winId()), atom->atom, atom->atom, 0, 5),
        nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 20)
        std::memcpy(hints.data(), xcb_get_property_value(reply), sizeof hints);
    std::free(reply);
    std::free(atom);
    return hints;
}

struct KindCase {
    std::string name;
    Qt::WindowFlags flags;
};

class StandInKind : public ::testing::TestWithParam<KindCase> {};

// The window manager frames the stand-in as it will frame the window only
// if the stand-in asks for the same decorations and functions.
TEST_P(StandInKind, AsksForWhatTheToolkitAsksForTheWindow) {
    if (!OnX()) GTEST_SKIP() << "not on an X display";
    QWidget window;
    window.setWindowFlags(GetParam().flags);
    window.resize(300, 100);
    window.winId();  // made, with its hints
    const auto expected = MotifHintsOf(window);
    ASSERT_NE(expected[0], 0U) << "the toolkit set no Motif hints";
    EXPECT_EQ(KindOfWindow(GetParam().flags, window.size()).motifHints, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Flags, StandInKind,
    ::testing::Values(KindCase{"MainWindow", TfmMain::kFlags}, KindCase{"PlainWindow", Qt::Window},
                      KindCase{"Frameless", Qt::Window | Qt::FramelessWindowHint},
                      KindCase{"CustomisedWithoutTitle", Qt::Window | Qt::CustomizeWindowHint},
                      KindCase{"TitleAndMaximizeOnly", Qt::Window | Qt::CustomizeWindowHint |
                                                           Qt::WindowTitleHint |
                                                           Qt::WindowMaximizeButtonHint},
                      KindCase{"CloseButtonWithoutTitle",
                               Qt::Window | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint},
                      KindCase{"TitleWithoutButtons",
                               Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint}),
    NameByName());

// A window manager that frames the window otherwise than it said it would
// (here: the stand-in asked about an undecorated window) gets the window set
// right at its first paint, with the frame it really has.
TEST(ScreenCentring, FrameOtherThanTheAnswerIsSetRightAtTheFirstPaint) {
    if (!OnX()) GTEST_SKIP() << "not on an X display";
    QWidget window;
    window.setWindowFlags(TfmMain::kFlags);
    window.resize(491, 94);
    auto* centring = new qt::ScreenCentring(&window);
    auto early = std::make_unique<FrameExtentsRequest>(
        KindOfWindow(Qt::Window | Qt::FramelessWindowHint, window.size()));
    const auto answer = early->Answer(std::chrono::milliseconds(2000));
    if (!answer) GTEST_SKIP() << "no window manager answers the frame question";
    centring->Ask(std::move(early));
    window.winId();
    centring->Shown();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const auto frame = qt::FrameAround(&window);
    ASSERT_TRUE(frame.has_value()) << "the window manager set no frame extents";
    ASSERT_NE(*frame, *answer) << "the undecorated stand-in got the window's own frame";
    QPoint offset;
    EXPECT_TRUE(WaitUntilCentred(window, kWindowManagerMs, offset))
        << "left where the stand-in's frame put it: off by " << offset.x() << "," << offset.y();
}

// Without a display to ask, nothing is asked and nothing is waited for.
TEST(FrameExtentsRequest, NoDisplayAsksNothing) {
    const char* saved = std::getenv("DISPLAY");
    const std::string before = saved ? saved : "";
    for (const char* display : {":65535", ""}) {
        setenv("DISPLAY", display, 1);
        FrameExtentsRequest request(KindOfWindow(TfmMain::kFlags, QSize(491, 94)));
        EXPECT_FALSE(request.Asked()) << "DISPLAY=" << display;
        EXPECT_FALSE(request.Answer(std::chrono::milliseconds(60000)).has_value());
    }
    if (saved)
        setenv("DISPLAY", before.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

}  // namespace
}  // namespace varnok::test
