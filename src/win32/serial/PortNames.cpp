/*
 * Builds a port's device name: 12 gives "\\.\COM12".
 */
#include "win32/serial/PortNames.h"

namespace varnok::win32 {

std::string PortDeviceName(int portNo) { return "\\\\.\\COM" + std::to_string(portNo); }

}  // namespace varnok::win32
