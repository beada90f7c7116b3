/*
 * Wraps open, read, readdir and readlink so that callers get whole strings and lists and handle no
 * descriptors or buffers. The file readers tell a failed open (nullopt) from an empty file, while
 * the folder and link readers return an empty result for both. The two path helpers work on text
 * alone and touch no file.
 */
#include "linux/serial/SystemFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace varnok::posix {

std::optional<std::string> ReadSystemFile(const std::string& path, std::size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[4096];
    // One read may return less than was asked for, so only end of file, the limit or an error ends
    // the loop. With a limit of 5000 and a first read of 4096 bytes, the second asks for 904.
    while (text.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - text.size());
        const ssize_t n = read(fd, buffer, want);
        // Only EINTR leads to another try; after any other error the text read so far is returned.
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return text;
}

std::optional<std::string> ReadSystemValue(const std::string& path) {
    std::optional<std::string> text = ReadSystemFile(path);
    if (text && !text->empty() && text->back() == '\n') text->pop_back();
    return text;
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
    // readlink writes no terminating null, so the string is built from the length n.
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return std::string(buffer, static_cast<std::size_t>(n));
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace varnok::posix
