#pragma once
#include <windows.h>

namespace varnok::win32 {

// Holds the system timer at a 1 ms step while it lives. The pauses between
// exchanges are 50 ms sleeps; at Windows' default timer step of 15.6 ms each
// would last up to 62 ms, at a 1 ms step close to 50 ms. The step is given
// back on every way out.
//
// The multimedia library that has the calls is loaded from the system
// folder when the step is taken, not imported: the program takes it once
// its window is shown (under wine the library brings the audio-compression
// one with it, about half a MiB and a few milliseconds before the window
// would appear). Without the library the timer keeps its step.
class FineTimerStep {
public:
    FineTimerStep();
    ~FineTimerStep();
    FineTimerStep(const FineTimerStep&) = delete;
    FineTimerStep& operator=(const FineTimerStep&) = delete;

private:
    using PeriodCall = UINT(WINAPI*)(UINT);
    PeriodCall end_ = nullptr;  // timeEndPeriod, once the step is held
};

}  // namespace varnok::win32
