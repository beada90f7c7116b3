#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace varnok::posix {

// UUCP lock files: LCK..NAME in the lock folders, holding the owner's PID
// as ten ASCII characters and a line feed ("      1230\n").
//
// The lock folders are outside input: every user may write there. A name
// that is not a plain file (a symbolic link, a FIFO, a device, a folder) is
// never followed, never opened, never written through and never removed;
// plain files are read with a size limit and without blocking.

// The folders that are searched, in this order; the first one that takes a
// file is where the program writes its own lock.
std::vector<std::string> DefaultLockFolders();

// The folders that exist, each once (one may be a link to the other).
std::vector<std::string> DistinctFolders(const std::vector<std::string>& folders);

// "LCK..ttyUSB0" for the device ".../ttyUSB0".
std::string LockFileName(const std::string& devicePath);

// The PID in a lock file's content: decimal digits with blanks around them
// (text after a blank that follows the digits is allowed), or a 4-byte
// binary PID of old programs. 0 when the content holds none.
int ParseLockPid(const char* data, std::size_t size);

// Whether a process with this PID runs (that of another user included).
bool ProcessRuns(int pid);

struct LockFileState {
    enum class Kind {
        Absent,     // no such name
        Live,       // a plain file naming a running process
        Stale,      // a plain file naming a process that no longer runs
        Malformed,  // a plain file without a PID, too large, or unreadable
        Unsafe,     // a link, FIFO, device, socket or folder
    };
    Kind kind = Kind::Absent;
    int pid = 0;
    std::string reason;  // Malformed, Unsafe: what it is, in words
};

// What stands under the name path; never blocks, never follows a link.
LockFileState ReadLockFile(const std::string& path);

// Our own lock file on a port.
struct LockTaking {
    enum class Outcome {
        Taken,        // path holds our PID now
        OursAlready,  // path held our PID before (another port of ours): not ours to remove
        Held,         // another program was first: other says how
        NotWritten,   // no folder took it; the port may still be used (flock guards it)
    };
    Outcome outcome = Outcome::NotWritten;
    std::string path;     // Taken: our lock file; Held: the other's
    LockFileState other;  // Held: the lock file found
    std::string reason;   // NotWritten: why, for the last folder tried
};

// Creates LCK..NAME for devicePath in the first of folders that takes it,
// so that of two programs racing for it only one wins: the content is
// written to a temporary file in the same folder and linked to the lock's
// name. A lock of a process that no longer runs is replaced; a live one, or
// a name that is no plain file, means held.
LockTaking TakeLockFile(const std::vector<std::string>& folders, const std::string& devicePath);

// Removes our lock file, only while it is a plain file that still holds our
// PID. Safe to call from a signal handler (path must then be a C string
// that is not being changed).
void ReleaseLockFile(const char* path);

}  // namespace varnok::posix
