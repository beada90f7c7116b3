#pragma once
// Who holds a port, in words and for scripts: one text and one JSON shape
// for ports, probe, load and batch alike.
#include <string>

#include "device/PortHolder.h"
#include "tool/Output.h"

namespace varnok::tool {

// A word for scripts: "open", "flock", "lock_file", "proc_locks",
// "unsafe_lock_name", "unknown".
const char* HoldKindKey(HoldKind how);

// "held by minicom (PID 1230), lock file /run/lock/LCK..ttyUSB0".
std::string HolderText(const PortHolder& holder);

// {"pid", "name", "how", "lock_file", "text"}: pid, name and lock_file are
// null when unknown or not the way it is held.
Json HolderJson(const PortHolder& holder);

}  // namespace varnok::tool
