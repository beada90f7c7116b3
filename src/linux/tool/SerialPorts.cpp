/*
 * Lists the serial ports that are present and finds the lasting names of a given one.
 * SerialPortsPresent collects candidate names from sysfs and from the device folder, drops those
 * whose node fails a check, and sorts the rest with NaturalLess before turning them into paths.
 * StableNamesOf works the other way round, from one node back to the links that lead to it. Both
 * take their folders as parameters and leave out what cannot be read instead of reporting an
 * error.
 */
#include "linux/tool/SerialPorts.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "linux/serial/ConsoleGuard.h"
#include "linux/serial/SystemFiles.h"

namespace varnok::tool {

namespace {

// Names compared with their numbers as numbers: ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = a[i] >= '0' && a[i] <= '9';
        const bool db = b[j] >= '0' && b[j] <= '9';
        if (da && db) {
            std::size_t ie = i;
            std::size_t je = j;
            while (ie < a.size() && a[ie] >= '0' && a[ie] <= '9') ++ie;
            while (je < b.size() && b[je] >= '0' && b[je] <= '9') ++je;
            const std::string na = a.substr(i, ie - i);
            const std::string nb = b.substr(j, je - j);
            // A longer run of digits is the larger number, so 2 comes before 10 without any
            // conversion that could overflow. Runs of equal length compare as text, which gives
            // the same order as their values.
            if (na.size() != nb.size()) return na.size() < nb.size();
            if (na != nb) return na < nb;
            i = ie;
            j = je;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // One name has run out here, so the shorter remainder comes first: ttyS before ttyS1. Equal
    // names give false, as std::sort requires.
    return a.size() - i < b.size() - j;
}

}  // namespace

bool NoHardwareBehind(const std::string& sysClassTty, const std::string& name) {
    if (name.compare(0, 4, "ttyS") != 0) return false;
    // A type that cannot be read counts as hardware present, so the port stays in the list.
    const std::optional<std::string> type =
        posix::ReadSystemValue(posix::JoinPath(sysClassTty, name) + "/type");
    return type && *type == "0";
}

std::vector<std::string> SerialPortsPresent(const std::string& sysClassTty,
                                            const std::string& devFolder) {
    std::vector<std::string> names;
    for (const std::string& name : posix::FolderNames(sysClassTty)) {
        struct stat st {};
        // A device behind it: a serial chip or adapter, not a virtual console.
        if (lstat((posix::JoinPath(sysClassTty, name) + "/device").c_str(), &st) == 0) {
            names.push_back(name);
        }
    }
    // The USB adapters' nodes as they stand in the folder, whatever sysfs
    // says of them.
    for (const std::string& name : posix::FolderNames(devFolder)) {
        const bool adapter = name.compare(0, 6, "ttyUSB") == 0 || name.compare(0, 6, "ttyACM") == 0;
        // The length test is needed because all_of is true for an empty range, which would let a
        // bare "ttyUSB" through. The search keeps out names that sysfs has already supplied.
        if (adapter && name.size() > 6 &&
            std::all_of(name.begin() + 6, name.end(),
                        [](char c) { return c >= '0' && c <= '9'; }) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    std::vector<std::string> present;
    for (const std::string& name : names) {
        struct stat st {};
        const std::string node = posix::JoinPath(devFolder, name);
        // A name from sysfs need not have a node in devFolder; such names end here.
        if (stat(node.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
        if (posix::IsSystemConsole(st.st_rdev)) continue;
        if (NoHardwareBehind(sysClassTty, name)) continue;
        present.push_back(name);
    }
    std::sort(present.begin(), present.end(), NaturalLess);
    std::vector<std::string> paths;
    paths.reserve(present.size());
    for (const std::string& name : present) paths.push_back(posix::JoinPath(devFolder, name));
    return paths;
}

std::vector<std::string> StableNamesOf(const std::string& devFolder,
                                       const std::string& devicePath) {
    std::vector<std::string> found;
    // Both sides are resolved to their final path before they are compared, so devicePath may
    // itself be a link. realpath allocates the result, which must be freed.
    char* device = realpath(devicePath.c_str(), nullptr);
    if (device == nullptr) return found;
    const std::string target = device;
    std::free(device);
    // The order matters to callers that take the first entry: by-path names come before by-id
    // names, each group sorted.
    for (const char* kind : {"by-path", "by-id"}) {
        const std::string folder = posix::JoinPath(devFolder, std::string("serial/") + kind);
        std::vector<std::string> links = posix::FolderNames(folder);
        std::sort(links.begin(), links.end());
        for (const std::string& link : links) {
            const std::string path = posix::JoinPath(folder, link);
            char* resolved = realpath(path.c_str(), nullptr);
            // A link that leads nowhere, or has just been removed, is skipped.
            if (resolved == nullptr) continue;
            if (target == resolved) found.push_back(path);
            std::free(resolved);
        }
    }
    return found;
}

}  // namespace varnok::tool
