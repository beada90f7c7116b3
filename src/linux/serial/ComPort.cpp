#include "linux/serial/ComPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <thread>

#include "linux/serial/ConsoleGuard.h"
#include "linux/serial/FdWait.h"
#include "linux/serial/LineSettings.h"
#include "linux/serial/PortCleanup.h"
#include "linux/serial/PortNames.h"
#include "linux/serial/PortVerdict.h"
#include "linux/serial/ProcFiles.h"

namespace varnok::posix {

namespace {

using Clock = std::chrono::steady_clock;

// How long a write waits for the device to take a byte. A port whose output
// is held back longer than this (flow control with nothing attached) is
// treated as taking nothing.
constexpr std::uint32_t kWriteWaitMs = 2000;

// The read time-out of a port just opened.
constexpr std::uint32_t kOpenReadTimeoutMs = 3000;

// How long ClosePort lets queued output leave before dropping it.
constexpr auto kCloseDrainLimit = std::chrono::milliseconds(1000);

std::uint32_t MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() <= 0 ? 0 : static_cast<std::uint32_t>(left.count());
}

// A port whose device has gone away must end in an error code, never in
// the default action of SIGPIPE. Only a default disposition is replaced: a
// handler the program set up itself stays.
void IgnoreSigpipeOnce() {
    static const bool done = [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            sigaction(SIGPIPE, &ignore, nullptr);
        }
        return true;
    }();
    (void)done;
}

PortResult OpenErrorResult(int err) {
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ENXIO:
        case ENODEV:
            return port_result::NoSuchPort;
        case EACCES:
        case EPERM:
        case EBUSY:
        case EWOULDBLOCK:
            return port_result::Busy;
        default:
            return port_result::OpenFailed;
    }
}

// Closes a descriptor that OpenDevice is giving up on. Until this open has
// won the lock, the terminal may belong to somebody else: nothing about it
// is changed then, only the descriptor is closed. Settings already changed
// are put back first.
void Abandon(int fd, bool owned, const termios* found, PortResult& Result, PortResult why) {
    if (found != nullptr) tcsetattr(fd, TCSANOW, found);
    if (owned) ioctl(fd, TIOCNXCL);
    close(fd);
    Result = why;
}

void WaitForOutputToLeave(int fd) {
    const Clock::time_point deadline = Clock::now() + kCloseDrainLimit;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace

void TermiosPortOps::OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize,
                              std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                              PortHandle& Handle) {
    const std::string device = PortDeviceName(PortNo);
    if (device.empty()) {
        Handle = InvalidPortHandle;
        Result = port_result::NoSuchPort;
        return;
    }
    OpenPortAt(PortNo, device, Baud, ByteSize, StopBits, Parity, Result, Handle);
}

void TermiosPortOps::OpenPortAt(int PortNo, const std::string& path, std::uint32_t Baud,
                                std::uint8_t ByteSize, std::uint8_t StopBits, std::uint8_t Parity,
                                PortResult& Result, PortHandle& Handle) {
    OpenInScan(ScanFor(PortNo), path, Baud, ByteSize, StopBits, Parity, Result, Handle);
}

void TermiosPortOps::OpenDevice(const std::string& path, std::uint32_t Baud, std::uint8_t ByteSize,
                                std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                                PortHandle& Handle) {
    PortScan own;
    OpenInScan(own, path, Baud, ByteSize, StopBits, Parity, Result, Handle);
}

PortScan& TermiosPortOps::ScanFor(int PortNo) {
    if (!scan_ || PortNo <= scanPortNo_) {
        // Ours is let go first: the new pass shares a scan only with
        // another port layer that is still in one.
        scan_.reset();
        scan_ = PortScan::Current();
    }
    scanPortNo_ = PortNo;
    return *scan_;
}

void TermiosPortOps::OpenInScan(PortScan& scan, const std::string& path, std::uint32_t Baud,
                                std::uint8_t ByteSize, std::uint8_t StopBits, std::uint8_t Parity,
                                PortResult& Result, PortHandle& Handle) {
    Handle = InvalidPortHandle;
    IgnoreSigpipeOnce();
    refusals_.erase(path);
    denied_.erase(path);
    const auto refusedWith = [&](int err) {
        if (err == EACCES || err == EPERM) denied_.insert(path);
        return OpenErrorResult(err);
    };

    // A name with nothing behind it costs one look and no more.
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        Result = refusedWith(errno);
        return;
    }
    if (S_ISCHR(st.st_mode) && IsSystemConsole(st.st_rdev)) {
        Result = port_result::Busy;
        return;
    }
    // A folder, a pipe or a plain file (a path given by hand) is no
    // terminal: neither a lock file nor an open is spent on it.
    if (!S_ISCHR(st.st_mode)) {
        Result = port_result::GetStateFailed;
        return;
    }

    // Another program's claim, by any convention, is honoured before the
    // device is opened (an open raises DTR, which resets some instruments).
    HeldVerdict verdict = JudgePort(path, lockFolders_, scan);
    if (verdict.held) {
        refusals_[path] = std::move(verdict);
        Result = port_result::Busy;
        return;
    }
    // Our own claim, made before the open for the same reason.
    const LockTaking lock = TakeLockFile(lockFolders_, path);
    if (lock.outcome == LockTaking::Outcome::Held) {
        verdict.held = true;
        verdict.holder.lockFile = lock.path;
        if (lock.other.kind == LockFileState::Kind::Live) {
            verdict.holder.how = HoldKind::LockFile;
            verdict.holder.pid = lock.other.pid;
            verdict.holder.program = ProgramName(lock.other.pid);
        } else {
            verdict.holder.how = HoldKind::UnsafeLockName;
        }
        refusals_[path] = std::move(verdict);
        Result = port_result::Busy;
        return;
    }
    const std::string lockPath =
        lock.outcome == LockTaking::Outcome::Taken ? lock.path : std::string();
    // From here a stop signal also removes the lock file (and, once noted,
    // puts the settings back).
    const int claim = RememberClaim(lockPath.c_str());
    const auto release = [&lockPath, claim] {
        ForgetSettings(claim);
        ReleaseLockFile(lockPath.c_str());
        ForgetClaim(claim);
    };

    // Not blocking on the open itself, which would wait for a carrier on a
    // modem line; not becoming our controlling terminal, so its hang-up
    // sends us no SIGHUP.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        Result = refusedWith(errno);
        release();
        return;
    }

    // The lock keeps out every other opener that honours it, the
    // superuser included; TIOCEXCL (set below) refuses any further open of
    // the terminal to everybody else.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        Abandon(fd, false, nullptr, Result, held ? port_result::Busy : port_result::OpenFailed);
        release();
        if (held) {
            HeldVerdict byFlock;
            byFlock.held = true;
            byFlock.holder.how = HoldKind::Flock;
            refusals_[path] = std::move(byFlock);
        }
        return;
    }

    termios found{};
    if (tcgetattr(fd, &found) != 0) {
        Abandon(fd, false, nullptr, Result, port_result::GetStateFailed);
        release();
        return;
    }
    RememberSettings(claim, fd, found);
    if (ioctl(fd, TIOCEXCL) != 0) {
        ForgetSettings(claim);
        Abandon(fd, false, nullptr, Result, port_result::Busy);
        release();
        return;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ForgetSettings(claim);
        Abandon(fd, true, nullptr, Result, port_result::OpenFailed);
        release();
        return;
    }

    termios settings = found;
    if (!MakeLineSettings(settings, Baud, ByteSize, StopBits, Parity) ||
        tcsetattr(fd, TCSANOW, &settings) != 0) {
        ForgetSettings(claim);
        Abandon(fd, true, &found, Result, port_result::SetStateFailed);
        release();
        return;
    }
    if (!SetReadTimeout(fd, kOpenReadTimeoutMs)) {
        ForgetSettings(claim);
        Abandon(fd, true, &found, Result, port_result::TimeoutsFailed);
        release();
        return;
    }
    if (tcflush(fd, TCIOFLUSH) != 0) {
        readTimeouts_.erase(fd);
        ForgetSettings(claim);
        Abandon(fd, true, &found, Result, port_result::PurgeFailed);
        release();
        return;
    }

    open_[fd] = OpenPortState{found, lockPath, claim};
    Handle = fd;
    Result = port_result::Ok;
}

std::optional<HeldVerdict> TermiosPortOps::Refusal(const std::string& path) const {
    const auto it = refusals_.find(path);
    if (it == refusals_.end()) return std::nullopt;
    return it->second;
}

namespace {

// On a terminal the port handle is its file descriptor.
int Fd(PortHandle handle) { return static_cast<int>(handle); }

}  // namespace

bool TermiosPortOps::SetReadTimeout(PortHandle Handle, std::uint32_t Ms) {
    if (Handle < 0 || fcntl(Fd(Handle), F_GETFD) < 0) {
        return false;
    }
    readTimeouts_[Handle] = Ms;
    return true;
}

namespace {

// Waits for the event until the deadline. False when the transfer is over:
// Result is then 7 for a time-out and 6 for a hang-up or error.
bool AwaitEvent(PortHandle Handle, short events, Clock::time_point deadline, PortResult& Result) {
    switch (WaitForEvent(Fd(Handle), events, MsLeft(deadline))) {
        case WaitOutcome::TimedOut:
            Result = port_result::NothingMoved;
            return false;
        case WaitOutcome::Broken:
            Result = port_result::CallFailed;
            return false;
        case WaitOutcome::Ready:
            break;
    }
    return true;
}

}  // namespace

void TermiosPortOps::ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) {
    if (Handle < 0) {
        Result = port_result::CallFailed;
        return;
    }
    const auto timeout = readTimeouts_.find(Handle);
    const std::uint32_t timeoutMs =
        timeout == readTimeouts_.end() ? kOpenReadTimeoutMs : timeout->second;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (!AwaitEvent(Handle, POLLIN, deadline, Result)) {
            return;
        }
        std::uint8_t byte = 0;
        const ssize_t n = read(Fd(Handle), &byte, 1);
        if (n == 1) {
            B = byte;
            Result = port_result::Ok;
            return;
        }
        // Readable yet nothing to read: the terminal has hung up.
        if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            Result = port_result::CallFailed;
            return;
        }
    }
}

namespace {

// Writes len bytes, each call passing all that is left, so that a request
// normally goes out in one write. Waits for room at most the write wait in
// all, so a device that stops taking output cannot block the program.
// Result 0: all written; 7: no room came in time; 6: the call failed or the
// device hung up.
void WriteBytes(PortHandle Handle, const std::uint8_t* Data, std::size_t Len, PortResult& Result) {
    if (Handle < 0) {
        Result = port_result::CallFailed;
        return;
    }
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWriteWaitMs);
    std::size_t done = 0;
    while (done < Len) {
        if (!AwaitEvent(Handle, POLLOUT, deadline, Result)) {
            return;
        }
        // With room reported, a short request goes into the driver's buffer
        // without waiting, although the descriptor is a blocking one.
        const ssize_t n = write(Fd(Handle), Data + done, Len - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            Result = port_result::NothingMoved;
            return;
        }
        if (errno != EINTR && errno != EAGAIN) {
            Result = port_result::CallFailed;
            return;
        }
    }
    Result = port_result::Ok;
}

}  // namespace

void TermiosPortOps::WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) {
    WriteBytes(Handle, &B, 1, Result);
}

void TermiosPortOps::PurgeRx(PortHandle Handle) { tcflush(Fd(Handle), TCIFLUSH); }

bool TermiosPortOps::SendAhead(PortHandle Handle, std::uint8_t B) {
    PortResult result = port_result::CallFailed;
    WriteByte(Handle, B, result);
    return result == port_result::Ok;
}

void TermiosPortOps::WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) {
    PortResult ignored = port_result::CallFailed;
    WriteBytes(Handle, Data, Len, ignored);
}

void TermiosPortOps::ClosePort(PortHandle Handle) {
    if (Handle < 0) {
        return;
    }
    readTimeouts_.erase(Handle);
    WaitForOutputToLeave(Fd(Handle));
    tcflush(Fd(Handle), TCOFLUSH);
    const auto state = open_.find(Handle);
    if (state != open_.end()) {
        tcsetattr(Fd(Handle), TCSANOW, &state->second.found);
        ForgetSettings(state->second.claim);
    }
    ioctl(Fd(Handle), TIOCNXCL);
    close(Fd(Handle));  // also releases the flock
    if (state != open_.end()) {
        ReleaseLockFile(state->second.lockPath.c_str());
        ForgetClaim(state->second.claim);
        open_.erase(state);
    }
}

}  // namespace varnok::posix
