#include <gtest/gtest.h>

#include <chrono>

#include "loading/Pause.h"

namespace varnok {
namespace {

// A clock whose sleeps fall short, as a real sleep may wake early.
class ShortSleepClock : public Clock {
public:
    std::uint64_t now = 1'000'000;
    int sleeps = 0;
    std::uint64_t NowUs() override { return now; }
    void SleepUs(std::uint64_t us) override {
        ++sleeps;
        now += us / 3 + 1;
    }
};

TEST(Pause50, LastsMoreThanFiftyMillisecondsEvenWhenSleepsWakeEarly) {
    ShortSleepClock clock;
    const std::uint64_t start = clock.now;
    Pause50(clock);
    EXPECT_GT(clock.now - start, 50'000u);
    EXPECT_GT(clock.sleeps, 1);
}

TEST(Pause50, OnTheSteadyClockLastsMoreThanFiftyMilliseconds) {
    SteadyClock clock;
    const auto start = std::chrono::steady_clock::now();
    Pause50(clock);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(elapsed, std::chrono::milliseconds(50));
    EXPECT_LT(elapsed, std::chrono::seconds(5));  // loose: a busy machine may be slow
}

}  // namespace
}  // namespace varnok
