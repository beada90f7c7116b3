/*
 * Turns SIGINT and SIGTERM into calls of a function on a separate thread. The constructor blocks
 * both signals and starts Take, which waits on a signalfd and an eventfd together; the destructor
 * wakes it through the eventfd, joins it and restores the old mask. onStop runs on that thread, so
 * what it touches must be fit for use from there.
 */
#include "linux/tool/StopSignals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <thread>

namespace varnok::tool {

namespace {

// The thread that takes the stop signals, ended through an event.
class StopSignalThread {
public:
    explicit StopSignalThread(std::function<void()> onStop) : onStop_(std::move(onStop)) {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        // Must come before the thread starts, so that it inherits the mask. An unblocked signal
        // would take its usual action instead of waiting to be read from the signalfd.
        pthread_sigmask(SIG_BLOCK, &stops, &before_);
        signals_ = signalfd(-1, &stops, SFD_CLOEXEC);
        end_ = eventfd(0, EFD_CLOEXEC);
        if (signals_ >= 0 && end_ >= 0) thread_ = std::thread([this] { Take(); });
    }
    StopSignalThread(const StopSignalThread&) = delete;
    StopSignalThread& operator=(const StopSignalThread&) = delete;
    ~StopSignalThread() {
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!write(end_, &one, sizeof one);
            // Take still polls both descriptors until it returns, so they may be closed only after
            // the join.
            thread_.join();
        }
        if (signals_ >= 0) close(signals_);
        if (end_ >= 0) close(end_);
        // A signal that came after the last read stays pending: it takes
        // its usual course once unblocked, as the program is ending anyway.
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    void Take() {
        for (;;) {
            pollfd fds[2] = {{signals_, POLLIN, 0}, {end_, POLLIN, 0}};
            if (poll(fds, 2, -1) < 0) continue;  // EINTR
            // Checked before the signals, so once the end is requested onStop is not called again.
            if ((fds[1].revents & POLLIN) != 0) return;
            if ((fds[0].revents & POLLIN) != 0) {
                signalfd_siginfo info{};
                if (read(signals_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                    onStop_();
                }
            }
        }
    }

    std::function<void()> onStop_;
    sigset_t before_{};
    int signals_ = -1;
    int end_ = -1;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<void> CatchStopSignals(std::function<void()> onStop) {
    // The shared_ptr<void> keeps the deleter of the real type, so releasing the last copy runs the
    // destructor above.
    return std::make_shared<StopSignalThread>(std::move(onStop));
}

}  // namespace varnok::tool
