#include "linux/window/FrameExtents.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace varnok::qt {

namespace {

// The answer is looked for this often while the main thread waits for it:
// each look is one round trip to the X server, which is at hand.
constexpr auto kLookStep = std::chrono::microseconds(250);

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

}  // namespace

FrameExtentsRequest::FrameExtentsRequest(QWidget* window) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (c == nullptr) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    // The three atoms are asked together: one wait for the answers.
    const auto supportedCookie = AskAtom(c, "_NET_SUPPORTED");
    const auto requestCookie = AskAtom(c, "_NET_REQUEST_FRAME_EXTENTS");
    const auto extentsCookie = AskAtom(c, "_NET_FRAME_EXTENTS");
    const xcb_atom_t supported = Atom(c, supportedCookie);
    const xcb_atom_t request = Atom(c, requestCookie);
    const xcb_atom_t extents = Atom(c, extentsCookie);
    if (supported == XCB_ATOM_NONE || request == XCB_ATOM_NONE || extents == XCB_ATOM_NONE) return;

    // The question goes out at once, and whether the window manager takes
    // it is read from its list only when the answer is wanted: no round trip
    // to the X server before the window manager can start on it. (A question
    // that no window manager takes is dropped by the X server.)
    xcb_client_message_event_t ask{};
    ask.response_type = XCB_CLIENT_MESSAGE;
    ask.format = 32;
    ask.window = id;
    ask.type = request;
    xcb_send_event(c, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&ask));
    supportedCookie_ = xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096).sequence;
    supportedPending_ = true;
    xcb_flush(c);
    connection_ = c;
    window_ = id;
    request_ = request;
    extents_ = extents;
}

FrameExtentsRequest::~FrameExtentsRequest() {
    // A list never read is not left waiting in the connection.
    if (supportedPending_)
        xcb_discard_reply(static_cast<xcb_connection_t*>(connection_), supportedCookie_);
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
        if (std::chrono::steady_clock::now() >= until) return std::nullopt;
        std::this_thread::sleep_for(kLookStep);
    }
}

}  // namespace varnok::qt
