#include "win32/window/FineTimerStep.h"

#include "win32/window/SystemLibrary.h"

namespace varnok::win32 {

namespace {

constexpr UINT kStepMs = 1;
constexpr UINT kNoError = 0;  // TIMERR_NOERROR

}  // namespace

FineTimerStep::FineTimerStep() {
    // The library stays loaded for the rest of the run, as an imported one
    // would.
    HMODULE winmm = LoadSystemLibrary(L"winmm.dll");
    if (!winmm) return;
    const auto begin = reinterpret_cast<PeriodCall>(
        reinterpret_cast<void*>(GetProcAddress(winmm, "timeBeginPeriod")));
    const auto end = reinterpret_cast<PeriodCall>(
        reinterpret_cast<void*>(GetProcAddress(winmm, "timeEndPeriod")));
    if (begin && end && begin(kStepMs) == kNoError) end_ = end;
}

FineTimerStep::~FineTimerStep() {
    if (end_) end_(kStepMs);
}

}  // namespace varnok::win32
