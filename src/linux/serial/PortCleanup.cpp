#include "linux/serial/PortCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "linux/serial/LockFiles.h"

namespace varnok::posix {

namespace {

// A signal handler may read only what is fully written: each slot is filled
// before it is marked in use and marked free before it is reused.
struct OpenPortSlot {
    std::atomic<bool> inUse{false};
    int fd = -1;
    termios found{};
    char lockPath[512] = {};
};

// The program holds one port at a time; a few slots leave room for tests
// that open more.
constexpr int kSlots = 8;
OpenPortSlot slots[kSlots];

void PutBackAll() {
    for (OpenPortSlot& slot : slots) {
        if (!slot.inUse.load()) continue;
        tcsetattr(slot.fd, TCSANOW, &slot.found);
        ReleaseLockFile(slot.lockPath);
    }
}

void OnStopSignal(int sig) {
    PutBackAll();
    // The handler was reset to the default on entry (SA_RESETHAND); the
    // signal, raised again, ends the program as it would have.
    raise(sig);
}

}  // namespace

void RememberOpenPort(int fd, const termios& found, const char* lockPath) {
    for (OpenPortSlot& slot : slots) {
        if (slot.inUse.load()) continue;
        slot.fd = fd;
        slot.found = found;
        std::strncpy(slot.lockPath, lockPath, sizeof slot.lockPath - 1);
        slot.lockPath[sizeof slot.lockPath - 1] = '\0';
        slot.inUse.store(true);
        return;
    }
}

void ForgetOpenPort(int fd) {
    for (OpenPortSlot& slot : slots) {
        if (slot.inUse.load() && slot.fd == fd) {
            slot.inUse.store(false);
            slot.fd = -1;
        }
    }
}

void CleanUpPortsOnSignals() {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
        struct sigaction handler {};
        handler.sa_handler = OnStopSignal;
        sigemptyset(&handler.sa_mask);
        sigaddset(&handler.sa_mask, SIGINT);
        sigaddset(&handler.sa_mask, SIGTERM);
        sigaddset(&handler.sa_mask, SIGHUP);
        handler.sa_flags = SA_RESETHAND;
        sigaction(sig, &handler, nullptr);
    }
}

}  // namespace varnok::posix
