#include "sim/LineServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace varnok::sim {

namespace {

[[noreturn]] void FailOnLine(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Raw 9600 baud, 8 data bits, no parity, two stop bits; every byte passes
// unchanged, reads return what is there.
void MakeLineRaw(int fd) {
    termios t{};
    if (tcgetattr(fd, &t) != 0) FailOnLine("tcgetattr");
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CRTSCTS | HUPCL);
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    if (tcsetattr(fd, TCSANOW, &t) != 0) FailOnLine("tcsetattr");
}

constexpr std::uint64_t kNsPerMs = 1'000'000;
// With --once, the simulator ends this long after the first image at the
// latest, even if the program keeps the port open.
constexpr std::uint64_t kOnceGraceNs = 3'000 * kNsPerMs;
// A terminal with nobody on it (a closed pseudo-terminal, a device that hung
// up) is looked at again on this grid, all lines at once.
constexpr std::uint64_t kClosedRecheckNs = 10 * kNsPerMs;
// A hung-up meter leaves this long after its last answer has gone out, so
// that the program can read it.
constexpr std::uint64_t kHangUpGraceNs = 100 * kNsPerMs;
// The longest wait of the serving loop: a stop signal that comes just
// before the wait is seen within it.
constexpr std::uint64_t kLongestWaitNs = 200 * kNsPerMs;
constexpr std::size_t kFloodChunk = 256;

}  // namespace

std::uint64_t LineClockNs() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

LineServer::LineServer(FlowMeter& meter, Options options)
    : meter_(meter), options_(std::move(options)), pace_(options_.paceBaud) {}

LineServer::~LineServer() {
    CloseTerminal();
    RemoveLink();
    if (log_ != nullptr) std::fclose(log_);
    if (images_ != nullptr) std::fclose(images_);
}

void LineServer::Open() {
    startNs_ = LineClockNs();
    if (!options_.logPath.empty()) {
        log_ = std::fopen(options_.logPath.c_str(), "a");
        if (log_ == nullptr) FailOnLine("cannot open log " + options_.logPath);
        // The log's seconds count from here; this line ties them to the
        // system's monotonic clock, so that a reader can set them beside
        // other programs' times (e.g. the X server's).
        std::fprintf(log_, "%.6f started monotonic %.6f\n", 0.0,
                     static_cast<double>(startNs_) / 1e9);
        if (pace_.Paced()) {
            std::fprintf(log_, "%.6f paced %u baud\n", 0.0, pace_.Baud());
        }
        std::fflush(log_);
    }
    if (!options_.imagesPath.empty()) {
        images_ = std::fopen(options_.imagesPath.c_str(), "a");
        if (images_ == nullptr) FailOnLine("cannot open image log " + options_.imagesPath);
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
    if (fd_ < 0) FailOnLine("posix_openpt");
    if (grantpt(fd_) != 0 || unlockpt(fd_) != 0) FailOnLine("grantpt/unlockpt");
    const char* name = ptsname(fd_);
    if (name == nullptr) FailOnLine("ptsname");
    path_ = name;
    isPty_ = true;
    // The settings made here stay with the terminal while the master is open.
    const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0) FailOnLine("open " + path_);
    MakeLineRaw(slave);
    ::close(slave);
}

void LineServer::OpenDevice() {
    fd_ = ::open(options_.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd_ < 0) FailOnLine("open " + options_.device);
    MakeLineRaw(fd_);
    tcflush(fd_, TCIOFLUSH);
    path_ = options_.device;
    slaveOpen_ = true;
}

void LineServer::MakeLink() {
    struct stat st {};
    if (::lstat(options_.link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            errno = EEXIST;
            FailOnLine("will not replace " + options_.link);
        }
        ::unlink(options_.link.c_str());  // a stale link from an earlier run
    }
    if (::symlink(path_.c_str(), options_.link.c_str()) != 0) {
        FailOnLine("symlink " + options_.link);
    }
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

double LineServer::Seconds() const { return static_cast<double>(LineClockNs() - startNs_) / 1e9; }

void LineServer::LogLine(const std::string& text) {
    if (log_ == nullptr) return;
    std::fprintf(log_, "%.6f %s\n", Seconds(), text.c_str());
    std::fflush(log_);
}

void LineServer::FlushLog() {
    const auto& images = meter_.Images();
    if (images_ != nullptr) {
        for (std::size_t i = loggedImages_; i < images.size(); ++i) {
            const ReceivedImage& image = images[i];
            std::fprintf(images_, "%s %s ", KindName(image.kind),
                         image.checkCodesOk ? "ok" : "bad");
            for (const std::uint8_t b : image.bytes) std::fprintf(images_, "%02x", b);
            std::fputc('\n', images_);
        }
        std::fflush(images_);
    }
    if (log_ == nullptr) {
        loggedImages_ = images.size();
        return;
    }
    const auto& entries = meter_.Log();
    // On a paced line a byte's time is when it has crossed the line, which
    // may be a little ahead; an image is logged no sooner than its last byte.
    double imageSeconds = Seconds();
    for (; loggedEntries_ < entries.size(); ++loggedEntries_) {
        const LogEntry& e = entries[loggedEntries_];
        const double seconds = static_cast<double>(e.timeUs) / 1e6;
        imageSeconds = std::max(imageSeconds, seconds);
        std::fprintf(log_, "%.6f %s %02X\n", seconds, e.dir == Direction::In ? "in" : "out",
                     e.byte);
    }
    for (; loggedImages_ < images.size(); ++loggedImages_) {
        const ReceivedImage& image = images[loggedImages_];
        std::fprintf(log_, "%.6f image %s check-codes %s\n", imageSeconds, KindName(image.kind),
                     image.checkCodesOk ? "ok" : "bad");
    }
    std::fflush(log_);
}

void LineServer::Feed(const std::uint8_t* data, std::size_t len, std::uint64_t nowNs) {
    struct Answer {
        std::vector<std::uint8_t> bytes;
        std::uint64_t notBeforeNs;
        std::string logLine;
    };
    std::vector<Answer> answers;
    std::optional<std::uint64_t> hungUpAtNs;
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint64_t arrivalNs = pace_.Arrival(nowNs);
        const std::size_t imagesBefore = meter_.Images().size();
        const bool wasHungUp = meter_.HungUp();
        std::vector<std::uint8_t> part = meter_.Receive(data[i], (arrivalNs - startNs_) / 1000);
        if (!wasHungUp && meter_.HungUp()) hungUpAtNs = arrivalNs;
        if (part.empty()) continue;
        Answer answer{std::move(part), arrivalNs, {}};
        if (options_.finalDelayMs > 0 && meter_.Images().size() > imagesBefore) {
            // The answer after the data, held back as a slow line holds it.
            answer.notBeforeNs += options_.finalDelayMs * kNsPerMs;
            answer.logLine =
                "final answer sent after " + std::to_string(options_.finalDelayMs) + " ms";
        }
        answers.push_back(std::move(answer));
    }
    // The log is written before the answer goes out, so that whoever reads
    // the answer finds what led to it already in the log.
    FlushLog();
    for (Answer& a : answers) pace_.Send(a.bytes, a.notBeforeNs, std::move(a.logLine));
    if (hungUpAtNs && !hangUpAtNs_) {
        // Let the program read what was answered last, then vanish.
        hangUpAtNs_ = std::max(*hungUpAtNs, pace_.QuietAt()) + kHangUpGraceNs;
    }
}

bool LineServer::SendDue(std::uint64_t nowNs) {
    std::vector<std::string> logLines;
    const std::vector<std::uint8_t> due = pace_.TakeDue(nowNs, logLines);
    for (const std::string& line : logLines) LogLine(line);
    std::size_t sent = 0;
    while (sent < due.size()) {
        const ssize_t n = ::write(fd_, due.data() + sent, due.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            // The terminal is full (the program does not read): the rest
            // waits for room, as a real line would hold the answer.
            pace_.PutBack(due, sent, nowNs);
            return false;
        }
        return true;  // the program closed the port meanwhile; the answer is lost
    }
    return true;
}

void LineServer::Flood() {
    const std::vector<std::uint8_t> chunk(kFloodChunk, meter_.Config().floodByte);
    ssize_t n = 0;
    do {
        n = ::write(fd_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n > 0 && log_ != nullptr && !floodLogged_) {
        char text[32];
        std::snprintf(text, sizeof text, "flooding with %02X", meter_.Config().floodByte);
        LogLine(text);
        floodLogged_ = true;
    }
}

void LineServer::LineClosed() {
    if (slaveOpen_) {
        meter_.LineReset();
        pace_.DropQueued();  // what was still on its way is lost with the port
        LogLine("closed");
    }
    slaveOpen_ = false;
}

void LineServer::HangUp() {
    LogLine("hung up");
    CloseTerminal();
    RemoveLink();
    done_ = true;
}

pollfd LineServer::WaitFor(std::uint64_t nowNs) {
    pollfd pfd{-1, 0, 0};
    polled_ = false;
    if (done_ || fd_ < 0) return pfd;
    if (resting_ && nowNs < recheckAtNs_) return pfd;
    resting_ = false;
    pfd.fd = fd_;
    pfd.events = POLLIN;
    if (slaveOpen_ && (waitRoom_ || meter_.Flooding())) pfd.events |= POLLOUT;
    polled_ = true;
    return pfd;
}

std::optional<std::uint64_t> LineServer::WakeAt() const {
    if (done_) return std::nullopt;
    std::optional<std::uint64_t> at;
    const auto earliest = [&at](std::optional<std::uint64_t> t) {
        if (t && (!at || *t < *at)) at = t;
    };
    if (!waitRoom_) earliest(pace_.NextDue());
    earliest(hangUpAtNs_);
    if (onceDeadlineNs_) earliest(onceDeadlineNs_);
    if (resting_) earliest(recheckAtNs_);
    return at;
}

bool LineServer::Turn(short revents, std::uint64_t nowNs) {
    if (done_) return true;
    if (hangUpAtNs_ && nowNs >= *hangUpAtNs_) {
        SendDue(nowNs);
        HangUp();
        return true;
    }
    if (polled_ && (revents & POLLNVAL) != 0) return false;
    bool closed = false;
    if (polled_ && (revents & POLLOUT) != 0 && (revents & POLLHUP) == 0) {
        waitRoom_ = false;
        if (meter_.Flooding()) Flood();
    }
    if (polled_ && (revents & POLLIN) != 0) {
        std::uint8_t buf[512];
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n > 0) {
            slaveOpen_ = true;
            Feed(buf, static_cast<std::size_t>(n), nowNs);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            closed = true;  // EIO: nobody has the slave open
        }
    } else if (polled_ && (revents & (POLLHUP | POLLERR)) != 0) {
        closed = true;
    } else if (polled_ && isPty_ && revents == 0) {
        slaveOpen_ = true;  // no hang-up reported: somebody has the slave open
    }
    if (closed) {
        if (isPty_) LineClosed();
        // Nobody on the line: look again later, on one grid for all lines.
        resting_ = true;
        recheckAtNs_ = (nowNs / kClosedRecheckNs + 1) * kClosedRecheckNs;
    }
    if (slaveOpen_ && !waitRoom_) waitRoom_ = !SendDue(nowNs);

    if (options_.once && !onceDeadlineNs_ && !meter_.Images().empty()) {
        onceDeadlineNs_ = nowNs + kOnceGraceNs;
    }
    if (onceDeadlineNs_ && (nowNs >= *onceDeadlineNs_ || (isPty_ && !slaveOpen_))) {
        CloseTerminal();
        RemoveLink();
        done_ = true;
    }
    return true;
}

int ServeLines(const std::vector<LineServer*>& lines, const volatile std::sig_atomic_t& stop) {
    std::vector<pollfd> waits(lines.size());
    while (stop == 0) {
        std::uint64_t nowNs = LineClockNs();
        std::uint64_t wakeNs = nowNs + kLongestWaitNs;
        bool anyLeft = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            waits[i] = lines[i]->WaitFor(nowNs);
            if (lines[i]->Done()) continue;
            anyLeft = true;
            const std::optional<std::uint64_t> at = lines[i]->WakeAt();
            if (at) wakeNs = std::min(wakeNs, *at);
        }
        if (!anyLeft) return 0;
        const std::uint64_t waitNs = wakeNs > nowNs ? wakeNs - nowNs : 0;
        const timespec timeout{static_cast<time_t>(waitNs / 1'000'000'000),
                               static_cast<long>(waitNs % 1'000'000'000)};
        const int r = ::ppoll(waits.data(), waits.size(), &timeout, nullptr);
        if (r < 0 && errno != EINTR) {
            std::perror("ppoll");
            return 1;
        }
        if (r < 0) continue;
        nowNs = LineClockNs();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i]->Turn(waits[i].revents, nowNs)) return 1;
        }
    }
    return 0;
}

}  // namespace varnok::sim
