#pragma once
#include "tool/ToolMain.h"

namespace varnok::tool {

// varnok ports on Windows: the sixteen port numbers as the window scans them,
// with what the system lists for each (the serial-port map, SetupAPI's
// friendly name and hardware ID), a port that another program holds, and
// every serial port numbered above 16 with the steps to renumber it. A port
// is opened only to learn whether it is held, and closed at once; nothing
// is sent unless --probe is given.
int RunPortsCommand(const Options& o, Environment& env);

}  // namespace varnok::tool
