/*
 * Reads time and sleeps through the standard library.
 */
#include <chrono>
#include <thread>

#include "device/Clock.h"

namespace varnok {

std::uint64_t SteadyClock::NowUs() {
    using namespace std::chrono;
    // Counts from the clock's own epoch, so only differences mean anything.
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

void SteadyClock::SleepUs(std::uint64_t us) {
    std::this_thread::sleep_for(std::chrono::microseconds(us));
}

}  // namespace varnok
