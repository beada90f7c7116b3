#pragma once
#include <QColor>

namespace varnok::test {

// The status line's two colours: navy for what went well, red for a fault.
inline const QColor kNavy(0, 0, 128);
inline const QColor kRed(255, 0, 0);

}  // namespace varnok::test
