#pragma once
#include <memory>
#include <mutex>

#include "linux/serial/ProcessHolders.h"

namespace varnok::posix {

// One scan of the ports: the window's pass over its sixteen names, a
// varnok ports report, a batch's workers. The other processes' open
// files are read once for it, when the first port judged in it needs them,
// and every port judged in it, from any thread, uses that reading (the walk
// over every process's /proc/PID/fd is most of what judging a port costs).
// A scan lasts only as long as whoever runs it holds it: a port that
// another program opens after it is seen by the next scan.
class PortScan {
public:
    // The other processes' open character devices, read at the first call.
    const OpenDevices& OpenFiles();

    // The scan under way in this process (one that something still holds),
    // or a new one when there is none: the ports judged meanwhile, by one
    // port layer or by the port layers of batch's workers, share it.
    static std::shared_ptr<PortScan> Current();

private:
    std::once_flag read_;
    OpenDevices openFiles_;
};

}  // namespace varnok::posix
