/*
 * Judges whether another program holds a port by asking the lock files first, then the kernel's
 * lock table, then the open descriptors, and stops at the first that shows a holder. The steps
 * fill one HeldVerdict: Hold records who has the port, while notes on odd lock files and folders
 * gather beside it whether the port is held or not. The open descriptors come from the PortScan
 * passed in, so ports judged with the same scan share one walk over the processes.
 */
#include "linux/serial/PortVerdict.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "linux/serial/LockFiles.h"
#include "linux/serial/ProcFiles.h"
#include "linux/serial/ProcessHolders.h"
#include "linux/serial/SystemFiles.h"

namespace varnok::posix {

namespace {

// The names whose lock files claim the port: the name given and, for a
// link, the device's own name.
std::vector<std::string> ClaimedNames(const std::string& devicePath) {
    std::vector<std::string> names{devicePath};
    struct stat st {};
    // lstat looks at the name itself; stat would follow the link, and S_ISLNK could then never be
    // true.
    if (lstat(devicePath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        // A link /dev/gps to /dev/ttyUSB0 claims both LCK..gps and LCK..ttyUSB0. When the last
        // parts of the two paths are equal, one lock name covers both; a link that leads nowhere
        // leaves just the given name.
        if (realpath(devicePath.c_str(), resolved) != nullptr &&
            LockFileName(resolved) != LockFileName(devicePath)) {
            names.emplace_back(resolved);
        }
    }
    return names;
}

void Hold(HeldVerdict& v, HoldKind how, int pid) {
    v.held = true;
    v.holder.how = how;
    // A lock that belongs to no single process arrives here as -1 and is stored as 0, an unknown
    // holder, for which ProgramName gives an empty name.
    v.holder.pid = pid > 0 ? pid : 0;
    v.holder.program = ProgramName(v.holder.pid);
}

bool CheckLockFiles(HeldVerdict& v, const std::vector<std::string>& folders,
                    const std::string& devicePath) {
    const int self = static_cast<int>(getpid());
    for (const std::string& folder : folders) {
        for (const std::string& name : ClaimedNames(devicePath)) {
            const std::string path = JoinPath(folder, LockFileName(name));
            const LockFileState state = ReadLockFile(path);
            switch (state.kind) {
                case LockFileState::Kind::Absent:
                    break;
                case LockFileState::Kind::Live:
                    // Our own PID means a port of this process, not another program. The break
                    // leaves only the switch, so the remaining names and folders are still looked
                    // at.
                    if (state.pid == self) break;
                    Hold(v, HoldKind::LockFile, state.pid);
                    v.holder.lockFile = path;
                    return true;
                case LockFileState::Kind::Unsafe:
                    Hold(v, HoldKind::UnsafeLockName, 0);
                    v.holder.lockFile = path;
                    v.notes.push_back({LockNote::Kind::Unsafe, path, 0, state.reason});
                    return true;
                case LockFileState::Kind::Stale:
                    v.notes.push_back({LockNote::Kind::Stale, path, state.pid, {}});
                    break;
                case LockFileState::Kind::Malformed:
                    v.notes.push_back({LockNote::Kind::Malformed, path, 0, state.reason});
                    break;
            }
        }
    }
    return false;
}

// Notes a lock folder where no lock file could be created.
void CheckFolderWritable(HeldVerdict& v, const std::vector<std::string>& folders) {
    if (folders.empty()) {
        v.notes.push_back({LockNote::Kind::NotWritable, "/run/lock", 0, "no lock folder exists"});
        return;
    }
    for (const std::string& folder : folders) {
        // One folder that takes files is enough for no note to be made; creating a file needs both
        // write and search permission on the folder.
        if (access(folder.c_str(), W_OK | X_OK) == 0) return;
    }
    v.notes.push_back({LockNote::Kind::NotWritable, folders.front(), 0, std::strerror(errno)});
}

}  // namespace

HeldVerdict JudgePort(const std::string& devicePath, const std::vector<std::string>& lockFolders,
                      PortScan& scan) {
    HeldVerdict v;
    const std::vector<std::string> folders = DistinctFolders(lockFolders);
    const bool byLockFile = CheckLockFiles(v, folders, devicePath);
    // Done before the early return, so that a port held through a lock file still carries the note
    // about the folders.
    CheckFolderWritable(v, folders);
    if (byLockFile) return v;

    struct stat st {};
    // A device that cannot be looked up is reported as not held, with the notes gathered so far.
    if (stat(devicePath.c_str(), &st) != 0) return v;
    const int self = static_cast<int>(getpid());
    // The lock table names a file by its file system and inode, hence st_dev and st_ino of the
    // node here and not st_rdev, the number of the device behind it.
    const int locker = LockHolderPid(ParseProcLocks(ReadProcLocks()), st.st_dev, st.st_ino, self);
    if (locker != 0) {
        Hold(v, HoldKind::ProcLocks, locker);
        return v;
    }
    if (S_ISCHR(st.st_mode) && IsTerminalDevice(st.st_rdev)) {
        const std::vector<int> holders = scan.OpenFiles().Holders(st);
        if (!holders.empty()) Hold(v, HoldKind::OpenDevice, holders.front());
    }
    return v;
}

HeldVerdict JudgePort(const std::string& devicePath, const std::vector<std::string>& lockFolders) {
    // This scan lives for the one call, so the open files are read anew each time they are needed.
    PortScan own;
    return JudgePort(devicePath, lockFolders, own);
}

}  // namespace varnok::posix
