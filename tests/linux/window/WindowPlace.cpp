#include "WindowPlace.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <optional>

namespace varnok::test {

namespace {

struct FreeXcbReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeXcbReply>;

// The window's ancestor just below the root, or nothing once the window is
// gone.
std::optional<xcb_window_t> OutermostAncestor(xcb_connection_t* c, xcb_window_t window) {
    for (;;) {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr));
        if (!tree) return std::nullopt;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE) return window;
        window = tree->parent;
    }
}

}  // namespace

QRect PlaceWithFrame(QWidget& window) {
    // (Qt's offscreen platform, too, may answer for an X application, with
    // no connection.)
    auto* x11 = QGuiApplication::platformName() == QStringLiteral("xcb")
                    ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                    : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr) return window.frameGeometry();
    if (!window.testAttribute(Qt::WA_WState_Created)) return {};
    const auto outer = OutermostAncestor(c, static_cast<xcb_window_t>(window.winId()));
    if (!outer) return {};
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, *outer), nullptr));
    if (!geometry) return {};
    // A child of the root: its place is on the screen. (In the X server's
    // pixels, the toolkit's at the scale of 1 the tests run at.)
    const int border = geometry->border_width;
    return {geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border};
}

namespace {

QPoint OffCentre(QWidget& window) {
    return PlaceWithFrame(window).center() - window.screen()->availableGeometry().center();
}

}  // namespace

bool WaitUntilCentred(QWidget& window, int ms, QPoint& offset) {
    return QTest::qWaitFor(
        [&] {
            offset = OffCentre(window);
            return offset.manhattanLength() <= 1;
        },
        ms);
}

}  // namespace varnok::test
