#include "linux/tool/UsbAdapter.h"

#include <limits.h>
#include <stdlib.h>

#include "linux/tool/SystemFiles.h"

namespace varnok::tool {

std::optional<UsbAdapter> FindUsbAdapter(const std::string& sysClassTty, const std::string& name) {
    const std::string device = sysClassTty + "/" + name + "/device";
    char resolved[PATH_MAX];
    if (realpath(device.c_str(), resolved) == nullptr) return std::nullopt;
    UsbAdapter usb;
    usb.driver = BaseName(LinkTarget(device + "/driver"));
    // The USB device is the nearest folder above the interface that has a
    // vendor ID (the interface of ttyUSB lies one level deeper than ttyACM's).
    std::string dir = resolved;
    for (int up = 0; up < 4 && !dir.empty(); ++up) {
        if (const std::optional<std::string> vendor = ReadSmallFile(dir + "/idVendor")) {
            usb.vendorId = *vendor;
            usb.productId = ReadSmallFile(dir + "/idProduct").value_or("");
            usb.manufacturer = ReadSmallFile(dir + "/manufacturer").value_or("");
            usb.product = ReadSmallFile(dir + "/product").value_or("");
            usb.serial = ReadSmallFile(dir + "/serial").value_or("");
            return usb;
        }
        dir = dir.substr(0, dir.find_last_of('/'));
    }
    return std::nullopt;
}

}  // namespace varnok::tool
