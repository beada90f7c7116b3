/*
 * Lists the regular files of a folder and handles short-lived private folders: MakePrivateFolder
 * creates one, WriteNewFile puts files into it, and RemoveFolder deletes it with its files.
 * Listing and creating report a failure through the error text, while WriteNewFile signals one
 * only by an empty path and RemoveFolder stays silent. RemoveFolder clears a single level, which
 * is enough for what WriteNewFile puts directly in the folder.
 */
#include "linux/tool/SystemFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "linux/serial/SystemFiles.h"

namespace varnok::tool {

using posix::JoinPath;

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

bool WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
    // write may take only part of the data, so the pointer and the count move on by what was
    // taken: of 100 bytes with 60 written, the next call offers the last 40.
    while (n > 0) {
        const ssize_t put = write(fd, data, n);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        data += put;
        n -= static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace

std::optional<std::vector<FolderEntry>> SystemFolders::RegularFilesIn(const std::string& folder,
                                                                      std::string& error) {
    DirHandle dir(opendir(folder.c_str()));
    if (!dir) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::vector<FolderEntry> files;
    for (;;) {
        // readdir returns null both at the end and on an error; only errno tells them apart, so it
        // must be cleared before each call.
        errno = 0;
        const dirent* entry = readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                error = std::strerror(errno);
                return std::nullopt;
            }
            break;
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // With flags 0 fstatat follows symbolic links: a link to a regular file is listed, a
        // dangling one is skipped.
        if (fstatat(dirfd(dir.get()), name.c_str(), &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        files.push_back({name, JoinPath(folder, name)});
    }
    return files;
}

std::string SystemFolders::MakePrivateFolder(const std::string& prefix, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp, so the prefix "job" gives "/tmp/job-XXXXXX".
    // mkdtemp replaces the six X in place, which is why it needs the writable buffer.
    std::string pattern = JoinPath(tmp && *tmp ? tmp : "/tmp", prefix + "-XXXXXX");
    // mkdtemp makes it with mode 0700.
    if (!mkdtemp(pattern.data())) {
        error = std::strerror(errno);
        return {};
    }
    return pattern;
}

std::string SystemFolders::WriteNewFile(const std::string& folder, const std::string& name,
                                        const std::vector<std::uint8_t>& bytes) {
    std::string path = JoinPath(folder, name);
    // O_EXCL makes the call fail if the name already exists, so no earlier file is overwritten,
    // and the unlink below can only concern a file created here.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    const bool whole = WriteAll(fd, bytes.data(), bytes.size());
    // close comes first in the condition so that the descriptor is released even after a failed
    // write; its own result counts too, as some file systems report a write error only then.
    if (close(fd) != 0 || !whole) {
        unlink(path.c_str());
        return {};
    }
    return path;
}

void SystemFolders::RemoveFolder(const std::string& folder) {
    if (DirHandle dir{opendir(folder.c_str())}) {
        while (const dirent* entry = readdir(dir.get())) {
            const std::string name = entry->d_name;
            // With flags 0 unlinkat does not remove directories; if one is present, it stays, and
            // so does the folder, since rmdir takes only an empty one.
            if (name != "." && name != "..") unlinkat(dirfd(dir.get()), name.c_str(), 0);
        }
    }
    rmdir(folder.c_str());
}

}  // namespace varnok::tool
