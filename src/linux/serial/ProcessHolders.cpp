/*
 * Finds the processes that hold a device, from the kernel's lock table and from the descriptors
 * that processes have open. Lines of the lock table become ProcLock records, which LockHolderPid
 * searches by file system and inode. OpenDevices::Take walks the processes once and keeps their
 * open character devices, so that Holders can answer for many ports without going back to /proc.
 * IsTerminalDevice tells from the kernel's driver list whether a device number belongs to a
 * terminal.
 */
#include "linux/serial/ProcessHolders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "linux/serial/ProcFiles.h"
#include "linux/serial/SystemFiles.h"

namespace varnok::posix {

namespace {

// /proc/locks of a very busy machine stays far below this.
constexpr std::size_t kProcLocksLimit = 8U << 20U;

// The Unix98 pseudo-terminal slaves: majors 136 to 143.
bool IsPseudoTerminal(dev_t rdev) { return major(rdev) >= 136 && major(rdev) <= 143; }

// The words are views into line, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        const std::size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

bool ParseNumber(std::string_view word, int base, unsigned long& value) {
    // Twenty digits are enough for the largest 64-bit value, 18446744073709551615.
    if (word.empty() || word.size() > 20) return false;
    const std::string text(word);
    char* end = nullptr;
    // strtoul reports overflow only through errno and never clears it, so an old error would
    // otherwise be taken for a failure here.
    errno = 0;
    value = std::strtoul(text.c_str(), &end, base);
    return errno == 0 && end == text.c_str() + text.size();
}

// "00:1a:3" (hexadecimal major and minor, decimal inode).
bool ParseFileId(std::string_view word, ProcLock& lock) {
    const std::size_t first = word.find(':');
    // Without a first colon, second becomes npos as well, so one test covers both.
    const std::size_t second = first == std::string_view::npos ? first : word.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    unsigned long major = 0;
    unsigned long minor = 0;
    // "00:1a:3" gives major 0, minor 26 and inode 3.
    if (!ParseNumber(word.substr(0, first), 16, major) ||
        !ParseNumber(word.substr(first + 1, second - first - 1), 16, minor) ||
        !ParseNumber(word.substr(second + 1), 10, lock.inode)) {
        return false;
    }
    lock.major = static_cast<unsigned>(major);
    lock.minor = static_cast<unsigned>(minor);
    return true;
}

}  // namespace

std::vector<ProcLock> ParseProcLocks(std::string_view text) {
    std::vector<ProcLock> locks;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a line feed leaves an empty view, which ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // In "1: FLOCK ADVISORY WRITE 812 00:05:97 0 EOF" the PID is w[4] and the file w[5]. A
        // line with "->" as its second word is a process still waiting for the lock, not a holder.
        const std::vector<std::string_view> w = Words(line);
        // ordinal kind advisory mode pid file start end
        if (w.size() < 6 || w[1] == "->") continue;
        ProcLock lock;
        unsigned long pid = 0;
        if (w[4] == "-1") {
            // Open-file locks belong to no single process and are listed with -1; they are kept,
            // because the device is locked all the same.
            lock.pid = -1;
        } else if (ParseNumber(w[4], 10, pid) && pid > 0 && pid <= kHighestPid) {
            lock.pid = static_cast<int>(pid);
        } else {
            continue;
        }
        if (ParseFileId(w[5], lock)) locks.push_back(lock);
    }
    return locks;
}

// Gives the first match. The result may be -1 for a lock without a process, so a caller must
// compare with 0, which means no lock, and not test for a positive PID.
int LockHolderPid(const std::vector<ProcLock>& locks, dev_t dev, ino_t ino, int selfPid) {
    for (const ProcLock& lock : locks) {
        if (lock.major == major(dev) && lock.minor == minor(dev) && lock.inode == ino &&
            lock.pid != selfPid) {
            return lock.pid;
        }
    }
    return 0;
}

std::string ReadProcLocks() { return ReadSystemFile("/proc/locks", kProcLocksLimit).value_or(""); }

OpenDevices OpenDevices::Take(int selfPid) {
    OpenDevices table;
    for (const int pid : ProcessIds()) {
        if (pid == selfPid) continue;
        const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
        DIR* fds = opendir(fdFolder.c_str());
        // The process has ended, or belongs to another user and does not let us look; its open
        // devices then stay out of the table.
        if (fds == nullptr) continue;
        // Entries from this index on belong to the current process. Repeats are sought only among
        // them, so that a second process with the same device gets its own entry.
        const std::size_t first = table.open_.size();
        while (const dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            // Only a descriptor of a device node can be a port: the link's
            // text tells (sockets, pipes and files are most of them), which
            // is far cheaper than a stat of every one.
            char target[16];
            // The text is not null-terminated and may be cut at 16 bytes, which does not matter
            // for comparing the first five. A failure gives -1 and is caught by n < 5.
            const ssize_t n = readlinkat(dirfd(fds), fd->d_name, target, sizeof target);
            if (n < 5 || std::string_view(target, 5) != "/dev/") continue;
            struct stat st {};
            // With flags 0 the link is followed, so st describes the open device and not the link.
            if (fstatat(dirfd(fds), fd->d_name, &st, 0) != 0 || !S_ISCHR(st.st_mode)) continue;
            bool again = false;
            for (std::size_t i = first; i < table.open_.size() && !again; ++i) {
                again = table.open_[i].rdev == st.st_rdev && table.open_[i].dev == st.st_dev;
            }
            if (!again) table.open_.push_back({st.st_rdev, st.st_dev, pid});
        }
        // This also closes the descriptor that dirfd lent to the calls above.
        closedir(fds);
    }
    return table;
}

std::vector<int> OpenDevices::Holders(const struct stat& device) const {
    const bool pty = IsPseudoTerminal(device.st_rdev);
    std::vector<int> holders;
    for (const Opened& o : open_) {
        // Each devpts mount numbers its terminals from 0, so two containers can both have a
        // /dev/pts/3 with the same device number; only the file system tells them apart. For other
        // devices the number alone decides, whichever node was opened.
        if (o.rdev != device.st_rdev || (pty && o.dev != device.st_dev)) continue;
        // Take stores the entries of one process next to each other, so comparing with the last
        // PID is enough to list each process once.
        if (holders.empty() || holders.back() != o.pid) holders.push_back(o.pid);
    }
    return holders;
}

namespace {

// "64-111" or "64" holds value.
bool InRange(std::string_view range, unsigned value) {
    const std::size_t dash = range.find('-');
    unsigned long low = 0;
    unsigned long high = 0;
    if (dash == std::string_view::npos) {
        return ParseNumber(range, 10, low) && value == low;
    }
    // Both ends belong to the range: "64-111" holds 64 and 111.
    return ParseNumber(range.substr(0, dash), 10, low) &&
           ParseNumber(range.substr(dash + 1), 10, high) && value >= low && value <= high;
}

}  // namespace

bool IsTerminalDevice(dev_t rdev) {
    const std::string text = ReadSystemFile("/proc/tty/drivers").value_or("");
    // Without a driver list nothing can be ruled out, so the device counts as a terminal and its
    // holders are still looked for.
    if (text.empty()) return true;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        // For "usbserial /dev/ttyUSB 188 0-511 serial" the major is w[2] and the minors are w[3],
        // so device 188:2 matches.
        const std::vector<std::string_view> w = Words(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // name, node, major (or a range), minors, type
        if (w.size() >= 4 && InRange(w[2], major(rdev)) && InRange(w[3], minor(rdev))) {
            return true;
        }
    }
    return false;
}

}  // namespace varnok::posix
