// Loaded with LD_PRELOAD into a program under test: every read of the file
// named in VARNOK_TEST_EIO_FILE fails with EIO, as a read from a stick that
// was pulled out does. Reads of every other file pass to the C library.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsTheFile(int fd) {
    const char* name = std::getenv("VARNOK_TEST_EIO_FILE");
    if (name == nullptr) return false;
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && stat(name, &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

template <typename Fn>
Fn Next(const char* symbol) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, symbol));
}

using ReadAt = ssize_t (*)(int, void*, size_t, off_t);
using ReadOn = ssize_t (*)(int, void*, size_t);

// A positioned read as the C library's symbol does it, but for the file.
ssize_t ReadAtUnlessTheFile(const char* symbol, int fd, void* buf, size_t n, off_t at) {
    if (IsTheFile(fd)) {
        errno = EIO;
        return -1;
    }
    return Next<ReadAt>(symbol)(fd, buf, n, at);
}

}  // namespace

extern "C" ssize_t pread(int fd, void* buf, size_t n, off_t at) {
    return ReadAtUnlessTheFile("pread", fd, buf, n, at);
}

extern "C" ssize_t pread64(int fd, void* buf, size_t n, off_t at) {
    return ReadAtUnlessTheFile("pread64", fd, buf, n, at);
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
    if (IsTheFile(fd)) {
        errno = EIO;
        return -1;
    }
    static const ReadOn next = Next<ReadOn>("read");
    return next(fd, buf, n);
}
