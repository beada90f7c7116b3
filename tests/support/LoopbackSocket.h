#pragma once
// The few socket calls the tests' own server needs, on either system: a
// listening socket on 127.0.0.1 and the calls on the connection it accepts.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "network/SocketOps.h"
#ifdef _WIN32
#include "win32/network/WinSockets.h"
#else
#include "linux/network/PosixSockets.h"
#endif

namespace varnok::test {

#ifdef _WIN32
using SystemSockets = win32::WinSockets;
using RawSocket = SOCKET;
inline constexpr RawSocket kNoRawSocket = INVALID_SOCKET;
#else
using SystemSockets = posix::PosixSockets;
using RawSocket = int;
inline constexpr RawSocket kNoRawSocket = -1;
#endif

inline void CloseRaw(RawSocket s) {
    if (s == kNoRawSocket) return;
#ifdef _WIN32
    closesocket(s);
#else
    close(s);
#endif
}

// Closes s with a reset instead of an orderly close (SO_LINGER with no time).
inline void ResetRaw(RawSocket s) {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
    CloseRaw(s);
}

// Waits up to ms for s to be readable (or closed); true when it is.
inline bool ReadableWithin(RawSocket s, int ms) {
#ifdef _WIN32
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(0, &set, nullptr, nullptr, &tv) > 0;
#else
    pollfd p{s, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
#endif
}

inline int RecvRaw(RawSocket s, std::uint8_t* buffer, int cap) {
    return static_cast<int>(recv(s, reinterpret_cast<char*>(buffer), cap, 0));
}

// Sends bytes as far as the connection takes them; a client gone raises no
// signal.
inline void SendRaw(RawSocket s, const std::vector<std::uint8_t>& bytes) {
#ifdef _WIN32
    constexpr int kFlags = 0;
#else
    constexpr int kFlags = MSG_NOSIGNAL;
#endif
    std::size_t done = 0;
    while (done < bytes.size()) {
        const int n = static_cast<int>(send(s, reinterpret_cast<const char*>(bytes.data() + done),
                                            static_cast<int>(bytes.size() - done), kFlags));
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

// A TCP socket listening on 127.0.0.1 on a port the system chose.
class LoopbackListener {
public:
    LoopbackListener() {
#ifdef _WIN32
        WSADATA data{};
        WSAStartup(MAKEWORD(2, 2), &data);
#endif
        socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (socket_ == kNoRawSocket) throw std::runtime_error("no socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t len = sizeof a;
        if (bind(socket_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            listen(socket_, 4) != 0 ||
            getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            CloseRaw(socket_);
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackListener() { Close(); }
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] std::uint16_t Port() const { return port_; }

    // A connection that came within ms, or kNoRawSocket.
    RawSocket Accept(int ms) {
        if (!ReadableWithin(socket_, ms)) return kNoRawSocket;
        return accept(socket_, nullptr, nullptr);
    }

    void Close() {
        CloseRaw(socket_);
        socket_ = kNoRawSocket;
    }

private:
    RawSocket socket_ = kNoRawSocket;
    std::uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens: one the system handed out and
// that was closed again at once.
inline std::uint16_t ClosedLoopbackPort() {
    LoopbackListener l;
    return l.Port();
}

}  // namespace varnok::test
