#include "linux/serial/LockFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "linux/serial/ProcFiles.h"
#include "linux/serial/SystemFiles.h"

namespace varnok::posix {

namespace {

// Far beyond any lock file's content; a larger file is not read.
constexpr std::size_t kLockFileLimit = 128;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

const char* WhatItIs(mode_t mode) {
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a plain file";
}

// Reads at most size bytes of the plain file at path without following a
// link or blocking (a lock folder is outside input: unlike the system's own
// files, which ReadSystemFile reads through their links, a lock name may be
// a link or a FIFO that anyone put there); false (with errno set) when it cannot, and when what
// was opened is not a plain file of at most the limit.
bool ReadPlainFile(const char* path, char* buffer, std::size_t size, std::size_t& got,
                   struct stat& st) {
    got = 0;
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    while (got < size) {
        const ssize_t n = read(fd, buffer + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
    return true;
}

}  // namespace

std::vector<std::string> DefaultLockFolders() { return {"/run/lock", "/var/lock"}; }

std::vector<std::string> DistinctFolders(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    std::vector<std::pair<dev_t, ino_t>> seen;
    for (const std::string& folder : folders) {
        struct stat st {};
        if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
        bool again = false;
        for (const auto& [dev, ino] : seen) again = again || (dev == st.st_dev && ino == st.st_ino);
        if (again) continue;
        seen.emplace_back(st.st_dev, st.st_ino);
        found.push_back(folder);
    }
    return found;
}

std::string LockFileName(const std::string& devicePath) {
    const auto slash = devicePath.find_last_of('/');
    return "LCK.." + (slash == std::string::npos ? devicePath : devicePath.substr(slash + 1));
}

int ParseLockPid(const char* data, std::size_t size) {
    std::size_t i = 0;
    while (i < size && IsBlank(data[i])) ++i;
    long pid = 0;
    std::size_t digits = 0;
    while (i < size && data[i] >= '0' && data[i] <= '9' && digits < 11) {
        pid = pid * 10 + (data[i] - '0');
        ++digits;
        ++i;
    }
    // Digits end the PID only at a blank or at the end of the file.
    const bool textForm = digits > 0 && (i == size || IsBlank(data[i]));
    if (textForm) return pid > 0 && pid <= kHighestPid ? static_cast<int>(pid) : 0;
    if (size == sizeof(std::int32_t)) {
        std::int32_t binary = 0;
        std::memcpy(&binary, data, sizeof binary);
        return binary > 0 && binary <= kHighestPid ? static_cast<int>(binary) : 0;
    }
    return 0;
}

bool ProcessRuns(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

LockFileState ReadLockFile(const std::string& path) {
    LockFileState state;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return state;
        state.kind = LockFileState::Kind::Malformed;
        state.reason = std::strerror(errno);
        return state;
    }
    if (!S_ISREG(st.st_mode)) {
        state.kind = LockFileState::Kind::Unsafe;
        state.reason = WhatItIs(st.st_mode);
        return state;
    }
    char buffer[kLockFileLimit + 1];
    std::size_t got = 0;
    struct stat opened {};
    if (!ReadPlainFile(path.c_str(), buffer, sizeof buffer, got, opened)) {
        if (errno == ENOENT) return state;  // removed in the meantime
        state.kind = errno == ELOOP || errno == EINVAL ? LockFileState::Kind::Unsafe
                                                       : LockFileState::Kind::Malformed;
        state.reason =
            errno == ELOOP || errno == EINVAL ? "not a plain file" : std::strerror(errno);
        return state;
    }
    if (got > kLockFileLimit) {
        state.kind = LockFileState::Kind::Malformed;
        state.reason = "larger than any lock file";
        return state;
    }
    state.pid = ParseLockPid(buffer, got);
    if (state.pid == 0) {
        state.kind = LockFileState::Kind::Malformed;
        state.reason = got == 0 ? "empty" : "holds no PID";
        return state;
    }
    state.kind = ProcessRuns(state.pid) ? LockFileState::Kind::Live : LockFileState::Kind::Stale;
    return state;
}

namespace {

// The content of our lock file: our PID as ten characters and a line feed.
std::string OwnContent() {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    return text;
}

// Writes our content to a fresh temporary name in folder; empty (errno
// set) when the folder takes no file.
std::string WriteTemporary(const std::string& folder, const std::string& content) {
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string path =
            JoinPath(folder, ".LTMP." + std::to_string(getpid()) + "." + std::to_string(attempt));
        const int fd =
            open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {};
        }
        // The mode does not depend on the user's umask: others must read it.
        int error = 0;
        if (fchmod(fd, 0644) != 0 ||
            write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
            error = errno != 0 ? errno : EIO;
        }
        if (close(fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            unlink(path.c_str());
            errno = error;
            return {};
        }
        return path;
    }
    errno = EEXIST;
    return {};
}

// Removes a stale lock file, only while it still names the same dead PID.
void RemoveStale(const std::string& path, int deadPid) {
    const LockFileState now = ReadLockFile(path);
    if (now.kind == LockFileState::Kind::Stale && now.pid == deadPid) unlink(path.c_str());
}

}  // namespace

LockTaking TakeLockFile(const std::vector<std::string>& folders, const std::string& devicePath) {
    LockTaking taking;
    const std::string content = OwnContent();
    const std::vector<std::string> distinct = DistinctFolders(folders);
    if (distinct.empty()) taking.reason = "no lock folder exists";
    for (const std::string& folder : distinct) {
        const std::string lock = JoinPath(folder, LockFileName(devicePath));
        const std::string temporary = WriteTemporary(folder, content);
        if (temporary.empty()) {
            taking.reason = folder + ": " + std::strerror(errno);
            continue;
        }
        // Two rounds: a stale lock is removed after the first.
        for (int round = 0; round < 2; ++round) {
            if (link(temporary.c_str(), lock.c_str()) == 0) {
                unlink(temporary.c_str());
                taking.outcome = LockTaking::Outcome::Taken;
                taking.path = lock;
                return taking;
            }
            if (errno != EEXIST) {
                taking.reason = folder + ": " + std::strerror(errno);
                break;
            }
            const LockFileState other = ReadLockFile(lock);
            if (other.kind == LockFileState::Kind::Live && other.pid == getpid()) {
                // Ours already (a port of this process): it stays with that port.
                unlink(temporary.c_str());
                taking.outcome = LockTaking::Outcome::OursAlready;
                taking.path = lock;
                return taking;
            }
            if (other.kind == LockFileState::Kind::Live ||
                other.kind == LockFileState::Kind::Unsafe) {
                unlink(temporary.c_str());
                taking.outcome = LockTaking::Outcome::Held;
                taking.path = lock;
                taking.other = other;
                return taking;
            }
            if (other.kind == LockFileState::Kind::Stale) {
                RemoveStale(lock, other.pid);
                continue;
            }
            if (other.kind == LockFileState::Kind::Malformed) {
                taking.reason = lock + ": " + other.reason + "; left as it is";
                break;
            }
            // Absent again: it went in the meantime; try once more.
        }
        unlink(temporary.c_str());
        // A lock name that this folder refuses is not written in the next
        // one: a program that honours only that folder would not see it.
        break;
    }
    return taking;
}

void ReleaseLockFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    char buffer[kLockFileLimit + 1];
    std::size_t got = 0;
    struct stat st {};
    if (!ReadPlainFile(path, buffer, sizeof buffer, got, st) || got > kLockFileLimit) return;
    if (ParseLockPid(buffer, got) == static_cast<int>(getpid())) unlink(path);
}

}  // namespace varnok::posix
