#pragma once
#include <optional>
#include <string>
#include <vector>

#include "device/PortHolder.h"
#include "tool/Output.h"

namespace varnok::tool {

// What stands in the way of a port, as varnok ports tells it on both
// systems.
enum class PortState {
    Usable,        // present and free to use
    Missing,       // no such device
    NotATerminal,  // the name leads to something that is no serial device
    Console,       // the system console: never opened
    NoHardware,    // a built-in port name with no chip behind it
    NoPermission,  // present, but this user may not open it
    Held,          // held by another program
    NotUsable,     // it cannot be opened for another reason
    NotScanned,    // a serial port the window never scans
};

// A word for scripts ("usable", "held", ...).
const char* PortStateKey(PortState state);

// Who the adapter behind a port is: a USB adapter's identity (sysfs on
// Linux) or the system's listing (Windows); unknown fields stay empty.
struct AdapterIdentity {
    std::string vendorId;   // four hex digits ("0403")
    std::string productId;  // ("6001")
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string driver;        // ("ftdi_sio")
    std::string friendlyName;  // "USB Serial Port (COM3)"
    std::string hardwareId;    // "FTDIBUS\VID_0403+PID_6001+A12345"
    std::string kernelDevice;  // "\Device\Serial0"
};

// One port of varnok ports.
struct PortReport {
    int number = 0;    // the window's port number, 1 to 16; 0 for one it never scans
    std::string name;  // the device: "/dev/ttyUSB0", "COM3"
    PortState state = PortState::Missing;
    std::string summary;  // the state in words
    std::vector<PortHolder> holders;
    // Names that lead to the same port and stay with it when it is plugged
    // in again (udev's /dev/serial/by-path/..., /dev/serial/by-id/...).
    std::vector<std::string> stableNames;
    std::vector<std::string> hints;  // what to do about it
    std::optional<AdapterIdentity> adapter;
};

// What the system finds on its ports for varnok ports: the scanned ports,
// those the window never scans, notes on the system, and facts for scripts
// (JSON members of the result).
struct PortsFindings {
    std::vector<PortReport> scanned;
    std::vector<PortReport> unscanned;
    std::vector<std::string> notes;
    Json facts = Json::object();
    int nameWidth = 13;  // the column the device names take in the text
};

Json PortReportJson(const PortReport& report);
// The report's lines; nameWidth is the column the device names take.
std::string PortReportText(const PortReport& report, int nameWidth);

}  // namespace varnok::tool
