#pragma once
#include <string>
#include <vector>

#include "linux/serial/HeldVerdict.h"

namespace varnok::tool {

// One line for each note of the verdict (stale and unreadable lock files,
// a lock folder that takes no lock file of ours).
std::vector<std::string> HeldNotes(const posix::HeldVerdict& v);

}  // namespace varnok::tool
