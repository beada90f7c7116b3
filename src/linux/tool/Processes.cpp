#include "linux/tool/Processes.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cctype>
#include <cstring>

#include "linux/tool/SystemFiles.h"

namespace varnok::tool {

namespace {

std::vector<int> AllPids() {
    std::vector<int> pids;
    for (const std::string& name : FolderNames("/proc")) {
        if (!name.empty() && std::isdigit(static_cast<unsigned char>(name[0]))) {
            pids.push_back(std::stoi(name));
        }
    }
    return pids;
}

std::string CommandName(int pid) {
    return ReadSmallFile("/proc/" + std::to_string(pid) + "/comm").value_or("?");
}

bool IsPseudoTerminal(dev_t rdev) {
    // The Unix98 pseudo-terminal slaves: majors 136 to 143.
    return major(rdev) >= 136 && major(rdev) <= 143;
}

}  // namespace

std::vector<ProcessRef> DeviceHolders(const struct stat& device, int selfPid) {
    // A pseudo-terminal's number is only unique within its devpts instance:
    // a container or a private mount namespace has its own pts/0, with the
    // same device number as ours. Such a terminal is the same one only on
    // the same instance (st_dev); any other device is one by its number,
    // whatever node it was opened through.
    const bool pty = IsPseudoTerminal(device.st_rdev);
    std::vector<ProcessRef> holders;
    for (const int pid : AllPids()) {
        if (pid == selfPid) continue;
        const std::string fdDir = "/proc/" + std::to_string(pid) + "/fd";
        for (const std::string& fd : FolderNames(fdDir)) {
            struct stat st {};
            if (stat(JoinPath(fdDir, fd).c_str(), &st) == 0 && S_ISCHR(st.st_mode) &&
                st.st_rdev == device.st_rdev && (!pty || st.st_dev == device.st_dev)) {
                holders.push_back({pid, CommandName(pid)});
                break;
            }
        }
    }
    return holders;
}

std::vector<ProcessRef> ProcessesNamed(const std::string& name) {
    std::vector<ProcessRef> found;
    for (const int pid : AllPids()) {
        if (CommandName(pid) == name) found.push_back({pid, name});
    }
    return found;
}

int LockFilePid(const std::string& text) {
    int pid = 0;
    bool digits = false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            pid = pid * 10 + (c - '0');
            digits = true;
            if (pid > 1 << 22) return 0;
        } else if (c != ' ' && c != '\n') {
            break;
        }
    }
    if (digits) return pid;
    if (text.size() == sizeof(int)) {
        std::memcpy(&pid, text.data(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    return 0;
}

bool ProcessExists(int pid) {
    struct stat st {};
    return pid > 0 && stat(("/proc/" + std::to_string(pid)).c_str(), &st) == 0;
}

}  // namespace varnok::tool
