#pragma once
#include <optional>
#include <string>

namespace varnok::tool {

// What sysfs tells of the USB adapter behind a terminal.
struct UsbAdapter {
    std::string vendorId;   // four hex digits, as sysfs gives them ("0403")
    std::string productId;  // ("6001")
    std::string manufacturer;
    std::string product;
    std::string serial;
    std::string driver;  // the terminal's driver ("ftdi_sio", "cdc_acm")
};

// The adapter behind the terminal named name ("ttyUSB0"), read under
// sysClassTty (normally /sys/class/tty); nullopt when it is no USB device.
std::optional<UsbAdapter> FindUsbAdapter(const std::string& sysClassTty, const std::string& name);

}  // namespace varnok::tool
