#pragma once
#include "tool/ToolMain.h"

namespace varnok::tool {

// varnok ports: the window's sixteen port numbers as the system finds them,
// each with its device and what stands in the way, the serial ports the
// window never scans, and notes on the system; exit status 0 when a scanned
// port is free to use. Nothing is opened or sent unless --probe is given.
int PortsCommand(const Options& o, Environment& env);

}  // namespace varnok::tool
