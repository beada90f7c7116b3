#pragma once
#include <string>
#include <vector>

namespace varnok::tool {

// Every serial port present: each terminal of sysClassTty (normally
// /sys/class/tty) that a device stands behind (not the virtual consoles or
// pseudo-terminals), and each ttyUSBn and ttyACMn of devFolder (normally
// /dev), whose node is a character device (links followed), is not the
// system console and is no built-in port name without a chip behind it.
// Node paths, in natural order (ttyUSB2 before ttyUSB10).
std::vector<std::string> SerialPortsPresent(const std::string& sysClassTty,
                                            const std::string& devFolder);

// A built-in port name (ttyS*) that the 8250 driver reserves with no chip
// behind it: its port type is 0 (unknown).
bool NoHardwareBehind(const std::string& sysClassTty, const std::string& name);

// The links of /dev/serial/by-path and /dev/serial/by-id (under devFolder)
// that lead to the node devicePath: the names that stay with a slot or an
// adapter when it is plugged in again.
std::vector<std::string> StableNamesOf(const std::string& devFolder, const std::string& devicePath);

}  // namespace varnok::tool
