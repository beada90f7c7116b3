/*
 * Small helpers for reading files, folders, links and path names. Failures come back as an empty
 * result and not as an exception or error code, so callers can pass over entries that vanish.
 */
#include "linux/tool/SystemFiles.h"

#include <dirent.h>
#include <limits.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace varnok::tool {

std::optional<std::string> ReadSmallFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    std::string s = text.str();
    // Takes off a single newline, so a file holding "0\n" can be compared with "0".
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
}

std::vector<std::string> FolderNames(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::string LinkTarget(const std::string& path) {
    char buffer[PATH_MAX];
    // readlink adds no null byte, so the string is built from the returned length.
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    path += '/';
    path += name;
    return path;
}

std::string BaseName(const std::string& path) {
    // "/dev/ttyUSB0" gives "ttyUSB0"; a path that ends in a slash gives an empty name.
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace varnok::tool
