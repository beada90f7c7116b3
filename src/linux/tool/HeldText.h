#pragma once
#include <string>
#include <vector>

#include "linux/serial/HeldVerdict.h"

namespace varnok::tool {

// The port layer's verdict on a held port in the user's language:
// "held by minicom (PID 1230): lock file /run/lock/LCK..ttyUSB0".
std::string HeldSummary(const posix::HeldVerdict& v);

// One line for each note of the verdict (stale and unreadable lock files,
// a lock folder that takes no lock file of ours).
std::vector<std::string> HeldNotes(const posix::HeldVerdict& v);

}  // namespace varnok::tool
