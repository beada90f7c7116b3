#pragma once
#include "tool/PortReport.h"

namespace varnok::tool {

// What varnok ports shows on Windows: the sixteen port numbers as the
// window scans them, with what the system lists for each (the serial-port
// map, SetupAPI's friendly name and hardware ID), a port that another
// program holds, and every serial port numbered above 16, with how to reach
// it and how to renumber it. A port is opened only to learn whether it is
// held, and closed at once; nothing is sent.
PortsFindings SurveyPorts();

}  // namespace varnok::tool
