#pragma once
#include <QMargins>
#include <chrono>
#include <optional>

class QWidget;

namespace varnok::qt {

// The frame that the window manager will put around a top-level window
// (title bar and borders), asked of it before the window is first shown
// (_NET_REQUEST_FRAME_EXTENTS), so that the window can be placed with its
// frame counted before it appears.
//
// The question goes out when the request is made and the answer is read
// when it is needed, so the window manager answers while the window is
// still being built:
//
//   FrameExtentsRequest frame(window);      // makes the native window, asks
//   ...                                      // the rest of the window is built
//   auto margins = frame.Answer(limit);      // at the first show
//
// Nothing when the window system is not X or the window manager does not
// tell; Answer gives nothing when the answer has not come within the limit.
class FrameExtentsRequest {
public:
    explicit FrameExtentsRequest(QWidget* window);
    ~FrameExtentsRequest();
    FrameExtentsRequest(const FrameExtentsRequest&) = delete;
    FrameExtentsRequest& operator=(const FrameExtentsRequest&) = delete;

    // The frame, waiting for the answer until it comes or `limit` has
    // passed; with no limit, only an answer that is already there.
    std::optional<QMargins> Answer(std::chrono::milliseconds limit = {});

    // Whether a window manager was asked (and may still answer). Until the
    // first Answer, also one that turns out not to take the question.
    bool Asked() const { return extents_ != 0; }

private:
    void* connection_ = nullptr;     // the application's xcb_connection_t
    unsigned window_ = 0;            // xcb_window_t
    unsigned request_ = 0;           // xcb_atom_t of _NET_REQUEST_FRAME_EXTENTS
    unsigned extents_ = 0;           // xcb_atom_t of _NET_FRAME_EXTENTS, 0 when not asked
    unsigned supportedCookie_ = 0;   // the read of _NET_SUPPORTED, while pending
    bool supportedPending_ = false;  // its answer not yet taken
};

}  // namespace varnok::qt
