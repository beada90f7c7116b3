#pragma once
#include <string>

#include "device/PortNumbers.h"

namespace varnok::posix {

// The device file behind port number portNo: 1 to 8 are USB serial
// adapters (/dev/ttyUSB0 to 7), 9 to 12 USB modem-class adapters
// (/dev/ttyACM0 to 3), 13 to 16 the built-in ports (/dev/ttyS0 to 3).
// Empty for a number outside 1 to 16.
std::string PortDeviceName(int portNo);

// The port number whose device name is device ("/dev/ttyUSB2" gives 3); 0
// for any other name.
int PortNumberOf(const std::string& device);

}  // namespace varnok::posix
