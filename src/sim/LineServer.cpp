#include "sim/LineServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace varnok::sim {

namespace {

std::uint64_t SteadyUs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Raw 9600 baud, 8 data bits, no parity, two stop bits; every byte passes
// unchanged, reads return what is there.
void MakeRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) Fail("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(fd, TCSANOW, &t) != 0) Fail("tcsetattr");
}

const std::uint64_t kOnceGraceUs = 3'000'000;
const int kPollMs = 100;
const auto kClosedRetry = std::chrono::milliseconds(10);
const int kFullWaitMs = 1000;
const std::size_t kFloodChunk = 256;

}  // namespace

LineServer::LineServer(FlowMeter& meter, Options options)
    : meter_(meter), options_(std::move(options)) {}

LineServer::~LineServer() {
    CloseTerminal();
    RemoveLink();
    if (log_ != nullptr) std::fclose(log_);
}

void LineServer::Open() {
    startUs_ = SteadyUs();
    if (!options_.logPath.empty()) {
        log_ = std::fopen(options_.logPath.c_str(), "a");
        if (log_ == nullptr) Fail("cannot open log " + options_.logPath);
        // The log's seconds count from here; this line ties them to the
        // system's monotonic clock, so that a reader can set them beside
        // other programs' times (e.g. the X server's).
        std::fprintf(log_, "%.6f started monotonic %.6f\n", 0.0,
                     static_cast<double>(startUs_) / 1e6);
        std::fflush(log_);
    }
    if (options_.device.empty()) {
        OpenPty();
    } else {
        OpenDevice();
    }
    if (!options_.link.empty()) MakeLink();
}

void LineServer::OpenPty() {
    // Non-blocking, so that a flooding meter never blocks on a full terminal.
    fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) Fail("posix_openpt");
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0) Fail("grantpt/unlockpt");
    const char* name = ptsname(fd_);
    if (name == nullptr) Fail("ptsname");
    path_ = name;
    isPty_ = true;
    // The settings made here stay with the terminal while the master is open.
    const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) Fail("open " + path_);
    MakeRaw(slave);
    ::close(slave);
}

void LineServer::OpenDevice() {
    fd_ = ::open(options_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) Fail("open " + options_.device);
    MakeRaw(fd_);
    tcflush(fd_, TCIOFLUSH);
    path_ = options_.device;
    slaveOpen_ = true;
}

void LineServer::MakeLink() {
    struct stat st {};
    if (::lstat(options_.link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            Fail("will not replace " + options_.link);
        }
        ::unlink(options_.link.c_str());  // a stale link from an earlier run
    }
    if (::symlink(path_.c_str(), options_.link.c_str()) != 0) Fail("symlink " + options_.link);
    linkMade_ = true;
}

void LineServer::RemoveLink() {
    if (linkMade_) ::unlink(options_.link.c_str());
    linkMade_ = false;
}

void LineServer::CloseTerminal() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

double LineServer::Seconds() const { return static_cast<double>(SteadyUs() - startUs_) / 1e6; }

void LineServer::FlushLog() {
    if (log_ == nullptr) return;
    const auto& entries = meter_.Log();
    for (; loggedEntries_ < entries.size(); ++loggedEntries_) {
        const LogEntry& e = entries[loggedEntries_];
        std::fprintf(log_, "%.6f %s %02X\n", static_cast<double>(e.timeUs) / 1e6,
                     e.dir == Direction::In ? "in" : "out", e.byte);
    }
    const auto& images = meter_.Images();
    for (; loggedImages_ < images.size(); ++loggedImages_) {
        const ReceivedImage& image = images[loggedImages_];
        std::fprintf(log_, "%.6f image %s check-codes %s\n", Seconds(), KindName(image.kind),
                     image.checkCodesOk ? "ok" : "bad");
    }
    std::fflush(log_);
}

void LineServer::WriteAll(const std::uint8_t* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd_, data, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) {
                // The terminal is full (the program does not read): wait a
                // while for room, as a real line would hold the answer.
                pollfd pfd{fd_, POLLOUT, 0};
                if (::poll(&pfd, 1, kFullWaitMs) > 0 && (pfd.revents & POLLOUT) != 0) continue;
            }
            return;  // the program closed the port meanwhile; the answer is lost
        }
        data += n;
        len -= static_cast<std::size_t>(n);
    }
}

void LineServer::Feed(const std::uint8_t* data, std::size_t len) {
    std::vector<std::uint8_t> answer;
    const std::size_t imagesBefore = meter_.Images().size();
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t now = SteadyUs() - startUs_;
        const std::vector<std::uint8_t> part = meter_.Receive(data[i], now);
        answer.insert(answer.end(), part.begin(), part.end());
    }
    // The log is written before the answer goes out, so that whoever reads
    // the answer finds what led to it already in the log.
    FlushLog();
    if (answer.empty()) return;
    if (options_.finalDelayMs > 0 && meter_.Images().size() > imagesBefore) {
        // The answer after the data, held back as a slow line holds it.
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.finalDelayMs));
        if (log_ != nullptr) {
            std::fprintf(log_, "%.6f final answer sent after %u ms\n", Seconds(),
                         options_.finalDelayMs);
            std::fflush(log_);
        }
    }
    WriteAll(answer.data(), answer.size());
}

void LineServer::Flood() {
    const std::vector<std::uint8_t> chunk(kFloodChunk, meter_.Config().floodByte);
    ssize_t n;
    do {
        n = ::write(fd_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0 && log_ != nullptr && !floodLogged_) {
        std::fprintf(log_, "%.6f flooding with %02X\n", Seconds(), meter_.Config().floodByte);
        std::fflush(log_);
        floodLogged_ = true;
    }
}

void LineServer::LineClosed() {
    if (slaveOpen_) {
        meter_.LineReset();
        if (log_ != nullptr) {
            std::fprintf(log_, "%.6f closed\n", Seconds());
            std::fflush(log_);
        }
    }
    slaveOpen_ = false;
}

int LineServer::Run(const volatile std::sig_atomic_t& stop) {
    std::uint64_t onceDeadlineUs = 0;  // set once the first image is answered
    std::uint8_t buf[512];
    while (stop == 0) {
        if (meter_.HungUp()) {
            // Let the program read what was answered last, then vanish.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (log_ != nullptr) std::fprintf(log_, "%.6f hung up\n", Seconds());
            CloseTerminal();
            RemoveLink();
            return 0;
        }
        if (options_.once && onceDeadlineUs == 0 && !meter_.Images().empty()) {
            onceDeadlineUs = SteadyUs() + kOnceGraceUs;
        }
        if (onceDeadlineUs != 0 && (SteadyUs() > onceDeadlineUs || (isPty_ && !slaveOpen_)))
            return 0;

        const bool flooding = meter_.Flooding() && slaveOpen_;
        pollfd pfd{fd_, static_cast<short>(POLLIN | (flooding ? POLLOUT : 0)), 0};
        const int r = ::poll(&pfd, 1, kPollMs);
        if (r < 0) {
            if (errno == EINTR) continue;
            std::perror("poll");
            return 1;
        }
        bool closed = false;
        if (flooding && r > 0 && (pfd.revents & POLLOUT) != 0 && (pfd.revents & POLLHUP) == 0) {
            Flood();
        }
        if (r > 0 && (pfd.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                slaveOpen_ = true;
                Feed(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            closed = true;  // EIO: nobody has the slave open
        } else if (r > 0 && (pfd.revents & (POLLHUP | POLLERR)) != 0) {
            closed = true;
        } else if (r > 0 && (pfd.revents & POLLNVAL) != 0) {
            return 1;
        }
        if (closed) {
            if (isPty_) LineClosed();
            std::this_thread::sleep_for(kClosedRetry);
        } else if (isPty_) {
            slaveOpen_ = true;  // no hang-up reported: somebody has the slave open
        }
    }
    return 0;
}

}  // namespace varnok::sim
