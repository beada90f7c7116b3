#include "linux/window/SessionBusStart.h"

#include <QDBusConnection>
#include <QThread>

namespace varnok::qt {

SessionBusStart::SessionBusStart() {
    // Qt takes the first thread that it sees for the program's main thread:
    // that must be this one, not the helper.
    QThread::currentThread();
    // Qt keeps one session bus connection for the whole program, made by its
    // own bus thread for whichever thread asks first; later callers get the
    // same connection.
    connect_ = std::thread([] { QDBusConnection::sessionBus(); });
}

SessionBusStart::~SessionBusStart() { Wait(); }

void SessionBusStart::Wait() {
    if (connect_.joinable()) connect_.join();
}

}  // namespace varnok::qt
