#pragma once
#include <QMargins>
#include <optional>

class QWidget;

namespace varnok::qt {

// The frame that the window manager will put around a top-level window
// (title bar and borders), asked of it before the window is first shown
// (_NET_REQUEST_FRAME_EXTENTS), so that the window can be placed with its
// frame counted before it appears. Nothing when the window system is not X,
// the window manager does not tell, or it gives no answer in time.
std::optional<QMargins> AskFrameExtents(QWidget* window);

}  // namespace varnok::qt
