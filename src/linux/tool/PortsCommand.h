#pragma once
#include "tool/ToolMain.h"

namespace varnok::tool {

// varnok ports on Linux: the sixteen port numbers as the window scans them,
// each with its device and what stands in the way, the adapters on names
// the window does not scan, and the programs known to take serial adapters.
// Nothing is opened or sent unless --probe is given; the console never is.
int RunPortsCommand(const Options& o, Environment& env);

}  // namespace varnok::tool
