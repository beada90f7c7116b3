#pragma once
#include <QMargins>
#include <QSize>
#include <Qt>
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

class QWidget;

namespace varnok::qt {

// What the window manager reads to choose the frame of a new top-level
// window: its kind (a normal window), its size and the decorations and
// functions it asks for (the Motif hints the toolkit sets for its flags).
struct FramedWindowKind {
    QSize size;
    std::array<std::uint32_t, 5> motifHints{};  // flags, functions, decorations, input mode, status
};

// The kind of a Qt::Window with these flags, as the toolkit describes it to
// the window manager.
FramedWindowKind KindOfWindow(Qt::WindowFlags flags, QSize size);

// The frame that the window manager will put around a top-level window of a
// kind (title bar and borders), asked of it before the window exists
// (_NET_REQUEST_FRAME_EXTENTS), so that the window can be placed with its
// frame counted before it appears.
//
// The question is about a stand-in: an unmapped window of the same kind on a
// connection of the request's own to the display in DISPLAY. It can go out
// before the application exists, so the window manager works on it while
// the application is made and the answer is there at the first show. The
// window manager never sees a question about the window itself, which it
// would otherwise answer before it could frame the window:
//
//   FrameExtentsRequest frame(KindOfWindow(flags, size));  // asks
//   QApplication app(argc, argv);                          // ... meanwhile
//   auto margins = frame.Answer(limit);                    // at the first show
//
// Nothing when there is no X display or its window manager does not tell;
// Answer gives nothing when the answer has not come within the limit.
class FrameExtentsRequest {
public:
    explicit FrameExtentsRequest(const FramedWindowKind& kind);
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
    void* connection_ = nullptr;     // xcb_connection_t of its own
    unsigned window_ = 0;            // xcb_window_t of the stand-in
    unsigned request_ = 0;           // xcb_atom_t of _NET_REQUEST_FRAME_EXTENTS
    unsigned extents_ = 0;           // xcb_atom_t of _NET_FRAME_EXTENTS, 0 when not asked
    unsigned supportedCookie_ = 0;   // the read of _NET_SUPPORTED, while pending
    bool supportedPending_ = false;  // its answer not yet taken
};

// The frame the window manager has put around a window it manages
// (_NET_FRAME_EXTENTS, through the application's connection), or nothing
// when the window system is not X or the window manager has not set it.
std::optional<QMargins> FrameAround(QWidget* window);

// Asks the X server now, without waiting, for the name FrameAround reads
// (the property's atom), so that a later FrameAround is a single round trip.
void AskFrameAroundAhead();

}  // namespace varnok::qt
