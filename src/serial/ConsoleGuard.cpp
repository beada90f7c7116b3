/*
 * Tells whether a device number is that of a system console: /dev/console itself, or a device
 * named in a list file of names separated by white space. The list is read afresh for each
 * question, and one that cannot be opened counts as empty. Devices are compared by number, not by
 * name, so a symbolic link to a console is recognised too.
 */
#include "serial/ConsoleGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

namespace varnok {

namespace {

std::string& ConsoleListPath()
{
    static std::string path = SystemConsoleListPath;
    return path;
}

// The list is one short line; anything beyond this size is ignored.
std::string ReadConsoleList(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return {};
    }
    char buffer[512];
    ssize_t total = 0;
    while (total < static_cast<ssize_t>(sizeof buffer)) {
        const ssize_t n = read(fd, buffer + total, sizeof buffer - static_cast<size_t>(total));
        if (n > 0) {
            total += n;
        } else if (n == 0 || errno != EINTR) {
            // Only a read interrupted by a signal is tried again; end of file or another error
            // keeps what was read so far.
            break;
        }
    }
    close(fd);
    return std::string(buffer, static_cast<size_t>(total));
}

bool IsCharDevice(const std::string& path, dev_t rdev)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev;
}

}  // namespace

void SetConsoleListPath(const std::string& path)
{
    ConsoleListPath() = path.empty() ? std::string(SystemConsoleListPath) : path;
}

bool IsSystemConsole(dev_t rdev)
{
    if (IsCharDevice("/dev/console", rdev)) {
        return true;
    }
    const std::string list = ReadConsoleList(ConsoleListPath());
    size_t pos = 0;
    while (pos < list.size()) {
        while (pos < list.size() && std::isspace(static_cast<unsigned char>(list[pos]))) {
            ++pos;
        }
        size_t end = pos;
        while (end < list.size() && !std::isspace(static_cast<unsigned char>(list[end]))) {
            ++end;
        }
        // A list "tty0 ttyS0" tries /dev/tty0, then /dev/ttyS0. White space at the end leaves an
        // empty name, which is skipped.
        if (end > pos && IsCharDevice("/dev/" + list.substr(pos, end - pos), rdev)) {
            return true;
        }
        pos = end;
    }
    return false;
}

}  // namespace varnok
