#pragma once
// How varnok names a port in its lines and its JSON: one of the window's
// numbers with its device, or a port given by name as it was given.
#include <string>

#include "tool/Output.h"

namespace varnok::tool {

// "port  3 (/dev/ttyUSB2)" for one of the window's numbers,
// "port /dev/ttyUSB12" for a port given by name.
std::string PortWords(int portNo, const std::string& name);

// The JSON member "port": the window's number, null outside the sixteen.
Json PortNumberJson(int portNo);

}  // namespace varnok::tool
