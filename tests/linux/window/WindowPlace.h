#pragma once
#include <QPoint>
#include <QRect>

class QWidget;

namespace varnok::test {

// Where a top-level window stands with its frame, as the X server has it
// now: the window manager's frame window that holds the window (its
// ancestor just below the root), border included; the window itself when
// nothing framed it. Off X (Qt's offscreen platform) the toolkit's own
// frame geometry.
//
// The toolkit's frameGeometry() is no measure of it on X. Qt reads the
// frame when the window is moved or resized and keeps what it read; read
// while the window manager was still building the frame (openbox's frame
// window is 1 x 1 pixels at first, and the window sits at its corner
// before it is moved in), it stays wrong for as long as the window does not
// move again, and a window placed right at once never does. On a busy
// machine the toolkit reads it at that moment now and then.
QRect PlaceWithFrame(QWidget& window);

// Waits up to ms for the window with its frame to stand centred on its
// screen's available area (a pixel at most off); whether it did. offset is
// how far its centre was from the area's when last seen.
bool WaitUntilCentred(QWidget& window, int ms, QPoint& offset);

}  // namespace varnok::test
