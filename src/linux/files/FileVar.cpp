#include "loading/FileVar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "linux/files/FileErrorFromErrno.h"
#include "loading/FileError.h"

namespace varnok {

// The POSIX file layer: the handle is a file descriptor.

namespace {
[[noreturn]] void ThrowErrno() { throw posix::FileErrorFromErrno(errno); }
int Fd(std::intptr_t handle) { return static_cast<int>(handle); }
}  // namespace

void FileVar::Open(const std::string& path) { OpenAs(path, true); }

void FileVar::OpenForReading(const std::string& path) { OpenAs(path, false); }

void FileVar::OpenAs(const std::string& path, bool forWriting) {
    CloseQuietly();
    if (path.empty() || path.find('\0') != std::string::npos)
        throw FileError(FileErrorKind::BadName);
    // O_NONBLOCK keeps the open of a device or a pipe from hanging; such
    // things are refused below, and an ordinary file ignores the flag.
    const int fd =
        ::open(path.c_str(), (forWriting ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) ThrowErrno();
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileError(FileErrorKind::AccessDenied);  // only ordinary files are load files
    }
    if (forWriting && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        // A file marked read-only for everybody stays untouched, even for root,
        // whom the system would let write it.
        ::close(fd);
        throw FileError(FileErrorKind::AccessDenied);
    }
    handle_ = fd;
    position_ = 0;
}

std::int64_t FileVar::Size() {
    struct stat st {};
    if (::fstat(Fd(handle_), &st) != 0) ThrowErrno();
    return st.st_size;
}

void FileVar::Read(std::uint8_t* data, std::size_t n) {
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(Fd(handle_), data + done, n - done,
                                    position_ + static_cast<std::int64_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            ThrowErrno();
        }
        if (got == 0) throw FileError(FileErrorKind::ShortRead);
        done += static_cast<std::size_t>(got);
    }
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Write(const std::uint8_t* data, std::size_t n) {
    ssize_t put = -1;
    do {
        put = ::pwrite(Fd(handle_), data, n, position_);
    } while (put < 0 && errno == EINTR);
    if (put < 0) ThrowErrno();
    if (static_cast<std::size_t>(put) != n) throw FileError(FileErrorKind::ShortWrite);
    position_ += static_cast<std::int64_t>(n);
}

void FileVar::Seek(std::int64_t position) {
    if (position < 0) throw posix::FileErrorFromErrno(EINVAL);
    position_ = position;
}

void FileVar::Flush() {
    if (::fsync(Fd(handle_)) != 0) ThrowErrno();
}

void FileVar::Close() {
    if (handle_ == kNoFile) return;
    const int fd = Fd(handle_);
    handle_ = kNoFile;
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno();
}

void FileVar::CloseQuietly() {
    if (handle_ == kNoFile) return;
    ::close(Fd(handle_));
    handle_ = kNoFile;
}

}  // namespace varnok
