#pragma once
#include <string>
#include <vector>

#include "linux/serial/HeldVerdict.h"
#include "linux/serial/PortScan.h"

namespace varnok::posix {

// Decides, without opening the device, whether another program holds the
// port at devicePath, by every convention that programs use on Linux:
//   - a UUCP lock file LCK..NAME in the lock folders naming a running
//     process, for the name given and, when that name is a symbolic link,
//     for the name of the device it leads to; a lock name that is no plain
//     file counts as held by an unknown program;
//   - a lock on the device node in /proc/locks (flock, POSIX or open-file
//     locks) of another process; this finds other users' holders too;
//   - another process that has the device open, as its /proc/PID/fd shows.
// Stale and unreadable lock files do not hold a port; they are noted, as is
// a lock folder where no lock file of ours could be written.
// The window's scan, varnok probe, load and ports all act on this answer.
// The open files are those the scan read (see PortScan); without a scan,
// they are read for this port alone.
HeldVerdict JudgePort(const std::string& devicePath, const std::vector<std::string>& lockFolders,
                      PortScan& scan);
HeldVerdict JudgePort(const std::string& devicePath, const std::vector<std::string>& lockFolders);

}  // namespace varnok::posix
