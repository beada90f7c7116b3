#pragma once
#include "device/Clock.h"
#include "tool/Environment.h"

namespace varnok::tool {

// varnok's ports on Linux, handed to the Environment: the port layers on
// the terminal devices (each layer a TermiosPortOps of its own, on the
// window's sixteen device names or on the one port given), the ports given
// by name, every serial port present, and what varnok ports finds.
void ProvidePorts(Environment& env, Clock& clock);

}  // namespace varnok::tool
