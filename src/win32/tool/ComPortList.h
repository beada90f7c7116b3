#pragma once
#include <string>
#include <vector>

namespace varnok::win32 {

// A serial port the system lists: the registry's serial-port map
// (HARDWARE\DEVICEMAP\SERIALCOMM) and, for the devices of the Ports class,
// SetupAPI's friendly name and hardware IDs.
struct ListedPort {
    int number = 0;            // n of "COMn"; 0 for a name of another form
    std::string name;          // "COM3"
    std::string kernelDevice;  // "\Device\Serial0", from the serial-port map
    std::string friendlyName;  // "USB Serial Port (COM3)"
    std::string hardwareIds;   // "FTDIBUS\VID_0403+PID_6001+A12345" (first ID)
};

// Every port of the serial-port map and of the Ports class, by name, in the
// order of their numbers.
std::vector<ListedPort> ListSystemPorts();

// The port number of a name "COMn" (any case), 0 for anything else.
int ComNumber(const std::string& name);

}  // namespace varnok::win32
