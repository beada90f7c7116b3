#pragma once
#include <string>

#include "device/PortNumbers.h"

namespace varnok::win32 {

// The device name of port number portNo: "\\.\COM" and the number in
// decimal, the form that serves COM10 and above as well as COM1 to COM9.
std::string PortDeviceName(int portNo);

}  // namespace varnok::win32
