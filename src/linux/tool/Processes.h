#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace varnok::tool {

struct ProcessRef {
    int pid = 0;
    std::string name;  // the command name /proc shows
};

// The processes that hold the character device open (device: its node's
// stat), as far as /proc shows them (a user who is not root sees only his
// own). A pseudo-terminal counts only on the same devpts instance.
std::vector<ProcessRef> DeviceHolders(const struct stat& device, int selfPid);

// The processes whose command name is name ("brltty", "ModemManager").
std::vector<ProcessRef> ProcessesNamed(const std::string& name);

// The PID in a UUCP lock file (ten ASCII digits, or a binary int of old
// programs); 0 when it holds none.
int LockFilePid(const std::string& text);

// Whether a process with this PID exists.
bool ProcessExists(int pid);

}  // namespace varnok::tool
