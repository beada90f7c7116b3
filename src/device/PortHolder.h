#pragma once
#include <string>

namespace varnok {

// How another program makes its claim on a port known.
enum class HoldKind {
    OpenDevice,      // the device is among its open files (/proc/PID/fd)
    Flock,           // it holds a flock on the device: ours was refused
    LockFile,        // a UUCP lock file LCK..NAME names it, a running process
    ProcLocks,       // /proc/locks lists its lock on the device node
    UnsafeLockName,  // the lock name is a link, FIFO, device or folder: never followed
    Unknown,         // the system says the port is held, not by whom (Windows)
};

// Who holds a port, as far as the system tells: what each port layer fills
// and every output reads.
struct PortHolder {
    int pid = 0;          // 0 when unknown
    std::string program;  // its command name; empty when unknown
    HoldKind how = HoldKind::Unknown;
    std::string lockFile;  // LockFile, UnsafeLockName: the lock file's path
};

}  // namespace varnok
