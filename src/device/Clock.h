#pragma once
#include <cstdint>

namespace varnok {

// Monotonic time for the pauses between exchanges. The real clock follows
// std::chrono::steady_clock; the simulated line keeps virtual time so that
// tests wait for nothing.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t NowUs() = 0;           // microseconds, monotonic
    virtual void SleepUs(std::uint64_t us) = 0;  // blocks; no events are handled
};

class SteadyClock final : public Clock {
public:
    std::uint64_t NowUs() override;
    void SleepUs(std::uint64_t us) override;
};

}  // namespace varnok
