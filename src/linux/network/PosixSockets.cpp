#include "linux/network/PosixSockets.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "network/SocketCalls.h"

namespace varnok::posix {

using network::ConnectOutcome;
using network::ConnectResult;
using network::IoOutcome;
using network::SocketHandle;

namespace {

// Waits for events on fd until the deadline, through signals. The poll
// flags that came; 0 on a time-out; -1 when poll itself failed.
int WaitFor(int fd, short events, const network::SocketDeadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, deadline.MsLeft());
        if (n > 0) return p.revents;
        if (n == 0) return 0;
        if (errno != EINTR) return -1;
    }
}

IoOutcome BrokenOutcome(int err) {
    switch (err) {
        case EPIPE:
            return IoOutcome::Closed;
        case ECONNRESET:
        case ECONNABORTED:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
            return IoOutcome::Reset;
        default:
            return IoOutcome::Failed;
    }
}

// Small writes go at once (a request is a few bytes); a peer that vanished
// without a word (a server switched off, a cable pulled) is noticed within
// about 25 s of silence rather than the system's default two hours.
void SetOptions(int fd) {
    const int on = 1;
    const int idleS = 10;
    const int intervalS = 5;
    const int probes = 3;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idleS, sizeof idleS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intervalS, sizeof intervalS);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// Acknowledges what came at once, rather than up to 40 ms later with the
// next data sent. A server that holds small writes until the last one is
// acknowledged (Nagle's rule: ser2net's default, many serial device
// servers') would otherwise pass a meter's answer on as its first byte
// and, 40 ms later, the rest. The system leaves this mode on its own, so
// it is asked for after every receive.
void AcknowledgeNow(int fd) {
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// One attempt at one address: Connected (fd set), Refused, TimedOut or
// Failed with errno's words in detail.
ConnectOutcome ConnectOne(const addrinfo& a, const network::SocketDeadline& deadline, int& fd,
                          std::string& detail) {
    fd = socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
    if (fd < 0) {
        detail = std::strerror(errno);
        return ConnectOutcome::Failed;
    }
    int err = 0;
    if (connect(fd, a.ai_addr, a.ai_addrlen) != 0) {
        err = errno;
        if (err == EINPROGRESS || err == EINTR) {
            const int events = WaitFor(fd, POLLOUT, deadline);
            if (events == 0) {
                close(fd);
                fd = -1;
                return ConnectOutcome::TimedOut;
            }
            socklen_t len = sizeof err;
            if (events < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        }
    }
    if (err == 0) {
        SetOptions(fd);
        return ConnectOutcome::Connected;
    }
    close(fd);
    fd = -1;
    detail = std::strerror(err);
    return err == ECONNREFUSED ? ConnectOutcome::Refused : ConnectOutcome::Failed;
}

}  // namespace

ConnectResult PosixSockets::Connect(const std::string& host, std::uint16_t port,
                                    std::uint32_t timeoutMs) {
    ConnectResult result;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (gai != 0) {
        result.outcome = gai == EAI_SYSTEM ? ConnectOutcome::Failed : ConnectOutcome::UnknownHost;
        result.detail = gai == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(gai);
        return result;
    }
    const std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    const network::SocketDeadline deadline(timeoutMs);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        int fd = -1;
        std::string detail;
        const ConnectOutcome outcome = ConnectOne(*a, deadline, fd, detail);
        if (outcome == ConnectOutcome::Connected) {
            result.outcome = outcome;
            result.socket = fd;
            result.detail.clear();
            return result;
        }
        network::KeepMostTellingFailure(result, outcome, detail);
        if (deadline.MsLeft() == 0) break;
    }
    return result;
}

IoOutcome PosixSockets::SendAll(SocketHandle socket, const std::uint8_t* data, std::size_t len,
                                std::uint32_t timeoutMs) {
    const int fd = static_cast<int>(socket);
    const network::SocketDeadline deadline(timeoutMs);
    std::size_t done = 0;
    while (done < len) {
        const ssize_t n = send(fd, data + done, len - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return BrokenOutcome(errno);
        const int events = WaitFor(fd, POLLOUT, deadline);
        if (events == 0) return IoOutcome::TimedOut;
        if (events < 0) return IoOutcome::Failed;
        // An error or hang-up shows at the next send.
    }
    return IoOutcome::Done;
}

IoOutcome PosixSockets::Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t cap,
                                std::size_t& received, std::uint32_t timeoutMs) {
    const int fd = static_cast<int>(socket);
    received = 0;
    const network::SocketDeadline deadline(timeoutMs);
    for (;;) {
        const ssize_t n = recv(fd, buffer, cap, 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            AcknowledgeNow(fd);
            return IoOutcome::Done;
        }
        if (n == 0) return IoOutcome::Closed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return BrokenOutcome(errno);
        const int events = WaitFor(fd, POLLIN, deadline);
        if (events == 0) return IoOutcome::TimedOut;
        if (events < 0) return IoOutcome::Failed;
    }
}

void PosixSockets::Close(SocketHandle socket) {
    if (socket != network::kNoSocket) close(static_cast<int>(socket));
}

}  // namespace varnok::posix
