/*
 * Reduces poll on one descriptor to three outcomes: the deadline is fixed once on entry, and each
 * pass of the loop polls only for what is left of it.
 */
#include "linux/serial/FdWait.h"

#include <poll.h>

#include <cerrno>
#include <chrono>
#include <climits>

namespace varnok::posix {

WaitOutcome WaitForEvent(int fd, short events, std::uint32_t ms) {
    using WaitClock = std::chrono::steady_clock;
    const WaitClock::time_point deadline = WaitClock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Rounded up, so 0.4 ms left polls for 1 ms instead of spinning on zero-length polls until
        // the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - WaitClock::now());
        const long long leftMs = left.count() < 0 ? 0 : left.count();
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return WaitOutcome::Broken;
        }
        if (n == 0) {
            if (leftMs > INT_MAX) {
                continue;  // a very long wait is done in slices
            }
            return WaitOutcome::TimedOut;
        }
        // This test must stay ahead of the hang-up test: POLLIN with POLLHUP gives Ready, while
        // POLLOUT with POLLHUP gives Broken.
        if ((p.revents & events & POLLIN) != 0) {
            return WaitOutcome::Ready;
        }
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
            return WaitOutcome::Broken;
        }
        if ((p.revents & events) != 0) {
            return WaitOutcome::Ready;
        }
    }
}

}  // namespace varnok::posix
