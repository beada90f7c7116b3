#pragma once
#include "tool/PortReport.h"

namespace varnok::tool {

// What varnok ports shows on Linux: the sixteen port numbers as the window
// scans them, each with its device and what stands in the way, the serial
// ports the window does not scan, and the programs known to take serial
// adapters. Nothing is opened; the console never is.
PortsFindings SurveyPorts();

}  // namespace varnok::tool
