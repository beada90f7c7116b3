#include "linux/tool/UsbAdapter.h"

#include <limits.h>
#include <stdlib.h>

#include "linux/serial/SystemFiles.h"

namespace varnok::tool {

using posix::BaseName;
using posix::JoinPath;
using posix::LinkTarget;
using posix::ReadSystemValue;

std::optional<UsbAdapter> FindUsbAdapter(const std::string& sysClassTty, const std::string& name) {
    const std::string device = JoinPath(JoinPath(sysClassTty, name), "device");
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved) == nullptr) return std::nullopt;
    UsbAdapter usb;
    usb.driver = BaseName(LinkTarget(JoinPath(device, "driver")));
    // The USB device is the nearest folder above the interface that has a
    // vendor ID (the interface of ttyUSB lies one level deeper than ttyACM's).
    std::string dir = resolved;
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (const std::optional<std::string> vendor = ReadSystemValue(JoinPath(dir, "idVendor"))) {
            usb.vendorId = *vendor;
            usb.productId = ReadSystemValue(JoinPath(dir, "idProduct")).value_or("");
            usb.manufacturer = ReadSystemValue(JoinPath(dir, "manufacturer")).value_or("");
            usb.product = ReadSystemValue(JoinPath(dir, "product")).value_or("");
            usb.serial = ReadSystemValue(JoinPath(dir, "serial")).value_or("");
            return usb;
        }
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    return std::nullopt;
}

}  // namespace varnok::tool
