/*
 * Opens a pseudo-terminal master and moves bytes through it for the serial tests. The constructor
 * leaves either an open master with the slave's path, or master_ at -1 and an empty path, so
 * IsOpen() tells the two apart. Receive holds one deadline for the whole call, and CloseMaster may
 * run repeatedly because it resets master_.
 */
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <thread>

namespace varnok::test {

PseudoTerminal::PseudoTerminal(Slave slave) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) {
        return;
    }
    const char* name = ptsname(master_);
    if (grantpt(master_) != 0 || name == nullptr ||
        (slave == Slave::Unlocked && unlockpt(master_) != 0)) {
        CloseMaster();
        return;
    }
    // A later ptsname call may overwrite its static buffer, so the path is copied.
    slavePath_ = name;
}

PseudoTerminal::~PseudoTerminal() { CloseMaster(); }

bool PseudoTerminal::Send(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take only part of the bytes; the next round goes on from done.
        const ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::vector<std::uint8_t> PseudoTerminal::Receive(std::size_t count,
                                                  std::chrono::milliseconds limit) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limit;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A remainder under 1 ms truncates to 0 and ends the wait.
        if (left.count() <= 0) {
            break;
        }
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) <= 0 || (p.revents & POLLIN) == 0) {
            break;
        }
        std::uint8_t buffer[512];
        // Never reads past count: extra bytes stay queued for the next call.
        const std::size_t want = std::min(sizeof buffer, count - bytes.size());
        const ssize_t n = read(master_, buffer, want);
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

void PseudoTerminal::CloseMaster() {
    if (master_ >= 0) {
        close(master_);
        master_ = -1;
    }
}

bool WaitForPendingInput(int fd, int count, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int pending = 0;
    while (ioctl(fd, FIONREAD, &pending) == 0) {
        // Tested before the deadline, so even a zero limit gets one look.
        if (pending >= count) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace varnok::test
