#pragma once
#include <string>
#include <vector>

namespace varnok::posix {

// How another program makes its claim on a port known.
enum class HeldHow {
    NotHeld,
    Flock,           // our flock(LOCK_EX) on the opened port was refused
    LockFile,        // a UUCP lock file LCK..NAME naming a running process
    ProcLocks,       // a lock on the device node listed in /proc/locks
    OpenBy,          // another process has the device open (its /proc/PID/fd)
    UnsafeLockName,  // LCK..NAME is a link, FIFO, device or folder: never followed
};

// Something found on the way that did not decide the verdict but that the
// engineer may want to know.
struct LockNote {
    enum class Kind {
        Stale,        // a lock file names no running process (it is replaced when taken)
        Malformed,    // a lock file holds no PID, or cannot be read (left as it is)
        Unsafe,       // a lock name that is no plain file (never followed or removed)
        NotWritable,  // no lock file of ours can be written in any lock folder
    };
    Kind kind = Kind::Stale;
    std::string path;    // the lock file, or for NotWritable the folder
    int pid = 0;         // Stale: the PID it names
    std::string reason;  // Malformed, Unsafe, NotWritable: why, in the system's words
};

// Whether a port is held by another program, by whom and how. The one
// answer that the window's scan, varnok probe, load and ports all act on.
struct HeldVerdict {
    bool held = false;
    HeldHow how = HeldHow::NotHeld;
    int pid = 0;           // the holder's PID; 0 when unknown
    std::string program;   // its command name (/proc/PID/comm); empty when unknown
    std::string lockFile;  // LockFile, UnsafeLockName: the lock file's path
    std::vector<LockNote> notes;
};

// A word for the way a port is held, for scripts ("lock_file", ...).
const char* HeldHowKey(HeldHow how);

}  // namespace varnok::posix
