#pragma once
#include "device/Clock.h"

namespace varnok {

// Returns once more than 50 ms have passed since the call, measured on the
// monotonic clock. Nothing else runs meanwhile.
void Pause50(Clock& clock);

}  // namespace varnok
