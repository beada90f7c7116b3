#include "linux/window/FrameExtents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace varnok::qt {

namespace {

// The answer is looked for this often while the main thread waits for it:
// each look is one round trip to the X server, which is at hand.
constexpr auto kLookStep = std::chrono::microseconds(250);

// The Motif window manager hints, as the toolkit sets them.
constexpr std::uint32_t kHintsFunctions = 1U << 0;
constexpr std::uint32_t kHintsDecorations = 1U << 1;
constexpr std::uint32_t kFuncAll = 1U << 0;
constexpr std::uint32_t kFuncResize = 1U << 1;
constexpr std::uint32_t kFuncMove = 1U << 2;
constexpr std::uint32_t kFuncMinimize = 1U << 3;
constexpr std::uint32_t kFuncMaximize = 1U << 4;
constexpr std::uint32_t kFuncClose = 1U << 5;
constexpr std::uint32_t kDecorBorder = 1U << 1;
constexpr std::uint32_t kDecorResizeHandle = 1U << 2;
constexpr std::uint32_t kDecorTitle = 1U << 3;
constexpr std::uint32_t kDecorMenu = 1U << 4;
constexpr std::uint32_t kDecorMinimize = 1U << 5;
constexpr std::uint32_t kDecorMaximize = 1U << 6;

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name) {
    return xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
}

xcb_atom_t Atom(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The four cardinals of the property, or nothing while it is not set.
std::optional<QMargins> ReadExtents(xcb_connection_t* c, xcb_window_t window, xcb_atom_t atom) {
    const auto cookie = xcb_get_property(c, 0, window, atom, XCB_ATOM_CARDINAL, 0, 4);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::optional<QMargins> result;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        // left, right, top, bottom
        result = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                          static_cast<int>(v[3]));
    }
    std::free(reply);
    return result;
}

// Whether the running window manager lists the atom among what it supports,
// from the answer to the question asked earlier.
bool Supported(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t atom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    bool found = false;
    if (reply && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
}

xcb_connection_t* ApplicationConnection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The atom of _NET_FRAME_EXTENTS on the application's connection: asked
// once, ahead (AskFrameAroundAhead) or when first needed.
struct FrameExtentsAtom {
    xcb_connection_t* connection = nullptr;
    xcb_intern_atom_cookie_t cookie{};
    bool pending = false;
    xcb_atom_t atom = XCB_ATOM_NONE;

    void Ask(xcb_connection_t* c) {
        if (c == connection) return;
        connection = c;
        cookie = AskAtom(c, "_NET_FRAME_EXTENTS");
        pending = true;
        atom = XCB_ATOM_NONE;
    }
    xcb_atom_t Get(xcb_connection_t* c) {
        Ask(c);
        if (pending) {
            pending = false;
            atom = Atom(c, cookie);
        }
        return atom;
    }
};

FrameExtentsAtom& ApplicationFrameExtentsAtom() {
    static FrameExtentsAtom atom;
    return atom;
}

}  // namespace

FramedWindowKind KindOfWindow(Qt::WindowFlags flags, QSize size) {
    // What the toolkit does with the flags of a top-level window (Qt 6):
    // a customised window with any button gets the window menu and a title
    // and is not frameless; an uncustomised one asking for no button gets
    // them all. A normal window then asks for a border, a resize handle and
    // a title bar, unless it is frameless or customised without a title,
    // and for the buttons its flags name; a window that asks for any
    // function can also be moved and resized, one that asks for none leaves
    // them all to the window manager. A title bar without any button asks
    // only to be moved and resized.
    constexpr Qt::WindowFlags kButtons =
        Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint | Qt::WindowContextHelpButtonHint;
    const bool customised = flags.testFlag(Qt::CustomizeWindowHint);
    if (customised && (flags & kButtons)) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowTitleHint;
        flags &= ~Qt::WindowFlags(Qt::FramelessWindowHint);
    }
    constexpr Qt::WindowFlags kDefaults =
        Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    if (!customised && !(flags & kDefaults)) flags |= kDefaults;

    const bool frameless = flags.testFlag(Qt::FramelessWindowHint);
    const bool titled = flags.testFlag(Qt::WindowTitleHint);
    std::uint32_t functions = 0;
    std::uint32_t decorations = 0;
    if (!frameless && !(customised && !titled)) {
        decorations |= kDecorBorder | kDecorResizeHandle | kDecorTitle;
        if (flags.testFlag(Qt::WindowSystemMenuHint)) decorations |= kDecorMenu;
        if (flags.testFlag(Qt::WindowMinimizeButtonHint)) {
            decorations |= kDecorMinimize;
            functions |= kFuncMinimize;
        }
        if (flags.testFlag(Qt::WindowMaximizeButtonHint)) {
            decorations |= kDecorMaximize;
            functions |= kFuncMaximize;
        }
        if (flags.testFlag(Qt::WindowCloseButtonHint)) functions |= kFuncClose;
    }
    std::uint32_t hintFlags = kHintsDecorations;
    if (functions != 0) {
        hintFlags |= kHintsFunctions;
        functions |= kFuncMove | kFuncResize;
    } else {
        functions = kFuncAll;
    }
    constexpr Qt::WindowFlags kTitleButtons =
        Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    if (!frameless && customised && titled && !(flags & kTitleButtons)) {
        hintFlags = kHintsFunctions;
        functions = kFuncMove | kFuncResize;
        decorations = 0;
    }
    return FramedWindowKind{size, {hintFlags, functions, decorations, 0, 0}};
}

FrameExtentsRequest::FrameExtentsRequest(const FramedWindowKind& kind) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') return;
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return;
    }
    connection_ = c;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // The atoms are asked together: one wait for the answers.
    const auto supportedCookie = AskAtom(c, "_NET_SUPPORTED");
    const auto requestCookie = AskAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const auto extentsCookie = AskAtom(c, "_NET_FRAME_EXTENTS");
    const auto typeCookie = AskAtom(c, "_NET_WM_WINDOW_TYPE");
    const auto normalCookie = AskAtom(c, "_NET_WM_WINDOW_TYPE_NORMAL");
    const auto motifCookie = AskAtom(c, "_MOTIF_WM_HINTS");
    const xcb_atom_t supported = Atom(c, supportedCookie);
    const xcb_atom_t request = Atom(c, requestCookie);
    const xcb_atom_t extents = Atom(c, extentsCookie);
    const xcb_atom_t type = Atom(c, typeCookie);
    const xcb_atom_t normal = Atom(c, normalCookie);
    const xcb_atom_t motif = Atom(c, motifCookie);
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE ||
        type == XCB_ATOM_NONE || normal == XCB_ATOM_NONE || motif == XCB_ATOM_NONE)
        return;

    // The stand-in, never mapped; it goes with the connection.
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      static_cast<std::uint16_t>(kind.size.width()),
                      static_cast<std::uint16_t>(kind.size.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, type, XCB_ATOM_ATOM, 32, 1, &normal);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, motif, motif, 32,
                        static_cast<std::uint32_t>(kind.motifHints.size()), kind.motifHints.data());

    // The question goes out at once, and whether the window manager takes
    // it is read from its list only when the answer is wanted: no round trip
    // to the X server before the window manager can start on it. (A question
    // that no window manager takes is dropped by the X server.)
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = window;
    ask.type = request;
    xcb_send_event(c, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ask));
    supportedCookie_ =
        xcb_get_property(c, 0, screen->root, supported, XCB_ATOM_ATOM, 0, 4096).sequence;
    supportedPending_ = true;
    xcb_flush(c);
    window_ = window;
    request_ = request;
    extents_ = extents;
}

FrameExtentsRequest::~FrameExtentsRequest() {
    // The stand-in ends with the connection.
    if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
}

std::optional<QMargins> FrameExtentsRequest::Answer(std::chrono::milliseconds limit) {
    if (!Asked()) return std::nullopt;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    if (supportedPending_) {
        supportedPending_ = false;
        const bool supported = Supported(c, xcb_get_property_cookie_t{supportedCookie_}, request_);
        if (!supported) {
            extents_ = 0;  // no window manager, or one that does not tell
            return std::nullopt;
        }
    }
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (auto margins = ReadExtents(c, window_, extents_)) return margins;
        if (std::chrono::steady_clock::now() >= until || xcb_connection_has_error(c))
            return std::nullopt;
        std::this_thread::sleep_for(kLookStep);
    }
}

std::optional<QMargins> FrameAround(QWidget* window) {
    xcb_connection_t* c = ApplicationConnection();
    if (c == nullptr || !window->testAttribute(Qt::WA_WState_Created)) return std::nullopt;
    const xcb_atom_t extents = ApplicationFrameExtentsAtom().Get(c);
    if (extents == XCB_ATOM_NONE) return std::nullopt;
    return ReadExtents(c, static_cast<xcb_window_t>(window->winId()), extents);
}

void AskFrameAroundAhead() {
    if (xcb_connection_t* c = ApplicationConnection()) ApplicationFrameExtentsAtom().Ask(c);
}

}  // namespace varnok::qt
