#include "linux/serial/ConsoleGuard.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "linux/serial/SystemFiles.h"

namespace varnok::posix {

namespace {

std::string& ConsoleListPath() {
    static std::string path = kSystemConsoleListPath;
    return path;
}

// Reads a one-line file of the kernel's (the console list, a device
// number); anything beyond this size is ignored.
std::string ReadShortFile(const std::string& path) {
    constexpr std::size_t kShortFileLimit = 512;
    return ReadSystemFile(path, kShortFileLimit).value_or("");
}

bool IsCharDevice(const std::string& path, dev_t rdev) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

// The kernel's own device number of a listed terminal ("4:64" in
// /sys/class/tty/ttyS0/dev); false when the kernel does not list it there,
// as for nested names such as pts/3.
bool KernelDeviceNumber(const std::string& name, dev_t& number) {
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        return false;
    }
    const std::string text = ReadShortFile("/sys/class/tty/" + name + "/dev");
    unsigned major = 0;
    unsigned minor = 0;
    char colon = 0;
    if (std::sscanf(text.c_str(), "%u%c%u", &major, &colon, &minor) != 3 || colon != ':') {
        return false;
    }
    number = makedev(major, minor);
    return true;
}

// A name in the console list is matched by the kernel's number for it, not
// by whatever /dev/<name> happens to be: in a private /dev (or after a
// device was renamed) that name may lead to a different terminal.
bool NamesDevice(const std::string& name, dev_t rdev) {
    dev_t number = 0;
    if (KernelDeviceNumber(name, number)) {
        return number == rdev;
    }
    return IsCharDevice("/dev/" + name, rdev);
}

}  // namespace

void SetConsoleListPath(const std::string& path) {
    ConsoleListPath() = path.empty() ? std::string(kSystemConsoleListPath) : path;
}

bool IsSystemConsole(dev_t rdev) {
    if (IsCharDevice("/dev/console", rdev)) {
        return true;
    }
    const std::string list = ReadShortFile(ConsoleListPath());
    size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && std::isspace(static_cast<unsigned char>(list[pos]))) {
            ++pos;
        }
        size_t end = pos;
        while (end < list.size() && !std::isspace(static_cast<unsigned char>(list[end]))) {
            ++end;
        }
        if (end > pos && NamesDevice(list.substr(pos, end - pos), rdev)) {
            return true;
        }
        pos = end;
    }
    return false;
}

}  // namespace varnok::posix
