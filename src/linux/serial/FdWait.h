#pragma once
#include <cstdint>

namespace varnok::posix {

enum class WaitOutcome {
    Ready,     // one of the awaited events is there
    TimedOut,  // none came within the time
    Broken,    // the descriptor reports a hang-up or an error, or poll failed
};

// Waits up to ms milliseconds for one of events (poll flags) on fd. A signal
// does not cut the wait short: it goes on for the rest of the time, measured
// on the monotonic clock. A hang-up or error counts as Broken even when the
// awaited event is reported too, unless readable data is still pending and
// events asks for it (the data is delivered before the hang-up).
WaitOutcome WaitForEvent(int fd, short events, std::uint32_t ms);

}  // namespace varnok::posix
