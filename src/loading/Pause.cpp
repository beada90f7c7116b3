/*
 * Measures the pause by the clock instead of trusting one sleep: after an early wake-up it sleeps
 * again for the rest.
 */
#include "loading/Pause.h"

namespace varnok {

void Pause50(Clock& clock) {
    constexpr std::uint64_t kPauseUs = 50000;
    const std::uint64_t start = clock.NowUs();
    for (;;) {
        const std::uint64_t elapsed = clock.NowUs() - start;
        if (elapsed > kPauseUs) return;
        // With 20000 elapsed it sleeps 30001, the extra microsecond passing the strict limit.
        clock.SleepUs(kPauseUs + 1 - elapsed);
    }
}

}  // namespace varnok
