#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace varnok::posix {

// Who holds a device, as /proc shows it without opening the device.

// One lock of /proc/locks ("1: FLOCK  ADVISORY  WRITE 23697 00:1a:3 0 EOF"):
// the owner's PID (-1 for a lock that belongs to an open file rather than a
// process) and the device (st_dev, hexadecimal in the file) and inode of the
// locked file. Processes waiting for a lock ("->") hold none and are left out.
struct ProcLock {
    int pid = 0;
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long inode = 0;
};
std::vector<ProcLock> ParseProcLocks(std::string_view text);

// The PID of a lock on the file (st_dev dev, inode ino) that is not selfPid's:
// 0 when there is none, -1 when its owner is not known.
int LockHolderPid(const std::vector<ProcLock>& locks, dev_t dev, ino_t ino, int selfPid);

// The text of /proc/locks (empty when it cannot be read).
std::string ReadProcLocks();

// The character devices that the processes other than one (ours) have
// open, from one walk over their /proc/PID/fd, as far as those can be read
// (a user who is not root reads only his own). The walk is the costly part
// of judging a port, so one scan of the ports makes it once (PortScan).
class OpenDevices {
public:
    static OpenDevices Take(int selfPid);

    // The processes that have the device open (device: its node's stat), in
    // the order /proc lists them. A pseudo-terminal's number is unique only
    // within its devpts instance (a container or a private mount namespace
    // has its own pts/0 with the same number), so a pseudo-terminal counts
    // only on the same instance (st_dev); any other device counts by its
    // number, whatever node it was opened through.
    [[nodiscard]] std::vector<int> Holders(const struct stat& device) const;

private:
    struct Opened {
        dev_t rdev = 0;  // the device
        dev_t dev = 0;   // the file system of the node it was opened through
        int pid = 0;
    };
    std::vector<Opened> open_;
};

// Whether the character device rdev belongs to a terminal driver, as
// /proc/tty/drivers lists them ("serial /dev/ttyS 4 64-111 serial"); true
// when that list cannot be read.
bool IsTerminalDevice(dev_t rdev);

}  // namespace varnok::posix
