#pragma once
#include <string>
#include <vector>

#include "device/PortHolder.h"

namespace varnok::posix {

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
    PortHolder holder;  // when held: who, and how (its PID 0 when unknown)
    std::vector<LockNote> notes;
};

}  // namespace varnok::posix
