/*
 * Reads process numbers and command names out of /proc. A process may end between being listed and
 * being asked for its name; the name is then empty, and RunningProgramNames leaves it out.
 */
#include "linux/serial/ProcFiles.h"

#include <cctype>
#include <cstdlib>

#include "linux/serial/SystemFiles.h"

namespace varnok::posix {

namespace {

// /proc/PID/comm holds at most 16 bytes and a line feed.
constexpr std::size_t kCommLimit = 64;

}  // namespace

std::vector<int> ProcessIds() {
    std::vector<int> pids;
    for (const std::string& name : FolderNames("/proc")) {
        // strtol by itself would also accept leading blanks or a sign, so the first character must
        // be a digit.
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        char* end = nullptr;
        const long pid = std::strtol(name.c_str(), &end, 10);
        // The whole name must be a number: "12ab" stops at the "a" and is dropped. A number too
        // large for long comes back as the largest long, which the upper limit rejects.
        if (*end == '\0' && pid > 0 && pid <= kHighestPid) pids.push_back(static_cast<int>(pid));
    }
    return pids;
}

std::string ProgramName(int pid) {
    if (pid <= 0) return {};
    std::string name =
        ReadSystemFile(JoinPath("/proc/" + std::to_string(pid), "comm"), kCommLimit).value_or("");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    return name;
}

std::set<std::string> RunningProgramNames() {
    std::set<std::string> names;
    for (const int pid : ProcessIds()) {
        std::string name = ProgramName(pid);
        if (!name.empty()) names.insert(std::move(name));
    }
    return names;
}

}  // namespace varnok::posix
