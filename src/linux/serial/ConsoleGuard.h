#pragma once
#include <sys/types.h>

#include <string>

namespace varnok::posix {

// The kernel's list of the terminals that carry the system console,
// space-separated names under /dev such as "ttyS0 tty0".
inline constexpr const char* kSystemConsoleListPath = "/sys/class/tty/console/active";

// Points the console check at another list; tests use a file of their own.
// An empty path restores the system's list.
void SetConsoleListPath(const std::string& path);

// True when the character device with device number rdev carries the system
// console: /dev/console itself or a device named in the console list (by the
// kernel's number for that name where it has one, else by /dev/<name>). The
// port routines never open such a device, since probing it would write
// requests into the console. A list that cannot be read names no device.
bool IsSystemConsole(dev_t rdev);

}  // namespace varnok::posix
