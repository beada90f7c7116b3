#include "linux/serial/PortCleanup.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "linux/serial/LockFiles.h"

namespace varnok::posix {

namespace {

// A signal handler may read only what is fully written: the settings are
// stored before the descriptor that makes them count, the lock's path before
// the slot is marked in use.
struct ClaimSlot {
    std::atomic<bool> taken{false};  // the slot belongs to a claim (or is being filled)
    std::atomic<bool> inUse{false};  // the claim is complete: the handler may use it
    std::atomic<int> fd{-1};
    termios found{};
    char lockPath[512] = {};
};

// The window holds one port at a time; varnok batch one for each of the 16
// scanned ports at once, from as many threads; a few more slots leave room
// for tests.
constexpr int kSlots = 24;
ClaimSlot slots[kSlots];

void PutBackAll() {
    for (ClaimSlot& slot : slots) {
        if (!slot.inUse.load()) continue;
        const int fd = slot.fd.load();
        if (fd >= 0) tcsetattr(fd, TCSANOW, &slot.found);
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

int RememberClaim(const char* lockPath) {
    for (int i = 0; i < kSlots; ++i) {
        ClaimSlot& slot = slots[i];
        // Taken by one thread only; the path is written before the slot is
        // marked in use for the signal handler.
        bool expected = false;
        if (slot.taken.load() || !slot.taken.compare_exchange_strong(expected, true)) continue;
        slot.fd.store(-1);
        std::strncpy(slot.lockPath, lockPath, sizeof slot.lockPath - 1);
        slot.lockPath[sizeof slot.lockPath - 1] = '\0';
        slot.inUse.store(true);
        return i;
    }
    return -1;
}

void RememberSettings(int claim, int fd, const termios& found) {
    if (claim < 0 || claim >= kSlots) return;
    slots[claim].found = found;
    slots[claim].fd.store(fd);
}

void ForgetSettings(int claim) {
    if (claim >= 0 && claim < kSlots) slots[claim].fd.store(-1);
}

void ForgetClaim(int claim) {
    if (claim < 0 || claim >= kSlots) return;
    slots[claim].fd.store(-1);
    slots[claim].inUse.store(false);
    slots[claim].taken.store(false);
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
