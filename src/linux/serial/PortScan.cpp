/*
 * Lets everyone who holds the same scan share one reading of the other processes' open devices.
 */
#include "linux/serial/PortScan.h"

#include <unistd.h>

namespace varnok::posix {

const OpenDevices& PortScan::OpenFiles() {
    // Threads that arrive during the first reading wait here until the table is complete.
    std::call_once(read_, [this] { openFiles_ = OpenDevices::Take(static_cast<int>(getpid())); });
    return openFiles_;
}

std::shared_ptr<PortScan> PortScan::Current() {
    static std::mutex mutex;
    // Weak, so that this variable keeps no scan alive: after the last holder lets go, lock() gives
    // null and the next caller starts a new one.
    static std::weak_ptr<PortScan> current;
    const std::lock_guard<std::mutex> lock(mutex);
    std::shared_ptr<PortScan> scan = current.lock();
    if (!scan) {
        scan = std::make_shared<PortScan>();
        current = scan;
    }
    return scan;
}

}  // namespace varnok::posix
