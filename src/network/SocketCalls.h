#pragma once
// What both systems' socket calls (src/linux/network, src/win32/network)
// share: the deadline a call runs against, and which of a host's failed
// addresses tells most about why it could not be reached.
#include <chrono>
#include <climits>
#include <cstdint>
#include <string>

#include "network/SocketOps.h"

namespace varnok::network {

// A moment on the steady clock by which a socket call must be done.
class SocketDeadline {
public:
    explicit SocketDeadline(std::uint32_t ms)
        : at_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
    // Whole milliseconds left, rounded up; 0 once it has passed.
    int MsLeft() const {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(at_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return 0;
        return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
    }

private:
    std::chrono::steady_clock::time_point at_;
};

// Keeps in result the most telling of a host's failed addresses: a time-out
// over a refusal over the rest, so that a host that answered nowhere reads
// as one that is silent.
inline void KeepMostTellingFailure(ConnectResult& result, ConnectOutcome outcome,
                                   const std::string& detail) {
    if (result.detail.empty() || outcome == ConnectOutcome::TimedOut ||
        (outcome == ConnectOutcome::Refused && result.outcome != ConnectOutcome::TimedOut)) {
        result.outcome = outcome;
        result.detail = outcome == ConnectOutcome::TimedOut ? "no answer" : detail;
    }
}

}  // namespace varnok::network
