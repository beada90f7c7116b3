#pragma once
#include "device/Clock.h"
#include "tool/Environment.h"

namespace varnok::tool {

// varnok's ports on Windows, handed to the Environment: the port layers on
// the COM ports (each a Win32PortOps of its own, on COM1 to COM16 or on
// the one port given), COMn for any number the system allows, every port of
// the system's serial port list, and what varnok ports finds.
void ProvidePorts(Environment& env, Clock& clock);

}  // namespace varnok::tool
