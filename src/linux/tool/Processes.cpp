#include "linux/tool/Processes.h"

#include <cctype>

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

}  // namespace

std::vector<ProcessRef> ProcessesNamed(const std::string& name) {
    std::vector<ProcessRef> found;
    for (const int pid : AllPids()) {
        if (CommandName(pid) == name) found.push_back({pid, name});
    }
    return found;
}

}  // namespace varnok::tool
