/*
 * Carries TCP connections over non-blocking Winsock sockets, so that waiting is bounded by a
 * deadline in each call. Connect looks the host up, tries its addresses in turn and hands over the
 * first socket that connects. SendAll and Receive make the call first and wait in select only when
 * it would block. Winsock's error numbers are folded into the outcomes that callers act on. A
 * connected socket belongs to the caller, who ends it with Close.
 */
#include "win32/network/WinSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h.
#include <mstcpip.h>

#include <memory>

#include "network/SocketCalls.h"

namespace varnok::win32 {

using network::ConnectOutcome;
using network::ConnectResult;
using network::IoOutcome;
using network::SocketHandle;

namespace {

// Winsock is started once, at the first use, and left running for the rest
// of the program. False when it cannot be started.
bool WinsockStarted() {
    // A local static is initialised once even when several threads arrive together. A failed start
    // is remembered too and not tried again.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET Sock(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// Yes means only that select reported something, possibly just an error; the socket call that
// follows finds out which.
enum class Ready { Yes, TimedOut, Failed };

// Waits until s can be written (forWrite) or read, or reports an error, up
// to the deadline.
Ready WaitFor(SOCKET s, bool forWrite, const network::SocketDeadline& deadline) {
    fd_set wanted;
    fd_set errors;
    FD_ZERO(&wanted);
    FD_ZERO(&errors);
    FD_SET(s, &wanted);
    // Windows reports a failed connect in this set and not as writable; without it such a failure
    // would look like a timeout.
    FD_SET(s, &errors);
    const long ms = deadline.MsLeft();
    // Split into seconds and microseconds: 2500 ms become 2 s and 500000 us.
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    const int n =
        select(0, forWrite ? nullptr : &wanted, forWrite ? &wanted : nullptr, &errors, &tv);
    if (n == 0) return Ready::TimedOut;
    if (n == SOCKET_ERROR) return Ready::Failed;
    return Ready::Yes;
}

// Tells an orderly shutdown (Closed) from a connection or network that was lost (Reset); any other
// number is Failed.
IoOutcome BrokenOutcome(int err) {
    switch (err) {
        case WSAESHUTDOWN:
        case WSAEDISCON:
            return IoOutcome::Closed;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAETIMEDOUT:
        case WSAENETRESET:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAENETDOWN:
            return IoOutcome::Reset;
        default:
            return IoOutcome::Failed;
    }
}

std::string ErrorText(int err) { return "Winsock error " + std::to_string(err); }

struct AddrInfoFree {
    void operator()(addrinfo* a) const { freeaddrinfo(a); }
};

// Tries one address. Only on Connected does s hold an open socket, which the caller then owns; on
// every other outcome it is closed and s is INVALID_SOCKET. A timeout leaves detail untouched.
ConnectOutcome ConnectOne(const addrinfo& a, const network::SocketDeadline& deadline, SOCKET& s,
                          std::string& detail) {
    s = WSASocketW(a.ai_family, a.ai_socktype, a.ai_protocol, nullptr, 0,
                   WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        detail = ErrorText(WSAGetLastError());
        return ConnectOutcome::Failed;
    }
    // The socket stays non-blocking for good: SendAll and Receive rely on WSAEWOULDBLOCK to reach
    // their timed wait.
    u_long nonBlocking = 1;
    int err = 0;
    if (ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        err = WSAGetLastError();
    } else if (connect(s, a.ai_addr, static_cast<int>(a.ai_addrlen)) != 0) {
        err = WSAGetLastError();
        // The normal case for a non-blocking connect: it is under way, not failed.
        if (err == WSAEWOULDBLOCK) {
            const Ready ready = WaitFor(s, true, deadline);
            if (ready == Ready::TimedOut) {
                closesocket(s);
                s = INVALID_SOCKET;
                return ConnectOutcome::TimedOut;
            }
            // The end of the wait does not say how the connect went. SO_ERROR replaces err with 0
            // for success or with the real reason, such as WSAECONNREFUSED.
            int len = sizeof err;
            if (ready == Ready::Failed ||
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) {
                err = WSAGetLastError();
            }
        }
    }
    if (err == 0) {
        // Small writes go at once; a vanished peer is noticed after about
        // 10 s of silence and ten probes a second apart.
        const BOOL on = TRUE;
        // The results of these option calls are not checked: the connection counts as made even if
        // one of them is turned down.
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on);
        tcp_keepalive keepAlive{1, 10000, 1000};
        DWORD returned = 0;
        WSAIoctl(s, SIO_KEEPALIVE_VALS, &keepAlive, sizeof keepAlive, nullptr, 0, &returned,
                 nullptr, nullptr);
        return ConnectOutcome::Connected;
    }
    closesocket(s);
    s = INVALID_SOCKET;
    detail = ErrorText(err);
    return err == WSAECONNREFUSED ? ConnectOutcome::Refused : ConnectOutcome::Failed;
}

}  // namespace

ConnectResult WinSockets::Connect(const std::string& host, std::uint16_t port,
                                  std::uint32_t timeoutMs) {
    ConnectResult result;
    if (!WinsockStarted()) {
        result.detail = "Winsock cannot be started";
        return result;
    }
    addrinfo hints{};
    // Takes IPv4 and IPv6 addresses alike; the port is passed as digits, so no service name is
    // looked up.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int gai = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (gai != 0) {
        result.outcome = ConnectOutcome::UnknownHost;
        result.detail = ErrorText(gai);
        return result;
    }
    // Frees the address list on every return below, while found still points at its head for the
    // loop.
    const std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
    // Starts after the name lookup and is shared by all the addresses: each one gets the time the
    // earlier ones left.
    const network::SocketDeadline deadline(timeoutMs);
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        SOCKET s = INVALID_SOCKET;
        std::string detail;
        const ConnectOutcome outcome = ConnectOne(*a, deadline, s, detail);
        if (outcome == ConnectOutcome::Connected) {
            result.outcome = outcome;
            result.socket = static_cast<SocketHandle>(s);
            result.detail.clear();
            return result;
        }
        network::KeepMostTellingFailure(result, outcome, detail);
        // An address that never answers uses up the time and ends the search; after a quick
        // refusal the next one is still tried.
        if (deadline.MsLeft() == 0) break;
    }
    return result;
}

IoOutcome WinSockets::SendAll(SocketHandle socket, const std::uint8_t* data, std::size_t len,
                              std::uint32_t timeoutMs) {
    const SOCKET s = Sock(socket);
    const network::SocketDeadline deadline(timeoutMs);
    std::size_t done = 0;
    // Sends at most 65536 bytes a call: 150000 bytes go as 65536, 65536 and 18928 if each call
    // takes its whole chunk. If one takes less, done grows by what was taken and the next chunk
    // starts there. A len of 0 is Done at once.
    while (done < len) {
        const std::size_t chunk = len - done > 65536 ? 65536 : len - done;
        const int n =
            send(s, reinterpret_cast<const char*>(data + done), static_cast<int>(chunk), 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) return BrokenOutcome(err);
        switch (WaitFor(s, true, deadline)) {
            case Ready::TimedOut:
                // Part of the data may have gone out by now; the caller is not told how much.
                return IoOutcome::TimedOut;
            case Ready::Failed:
                return IoOutcome::Failed;
            case Ready::Yes:
                break;
        }
    }
    return IoOutcome::Done;
}

IoOutcome WinSockets::Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t cap,
                              std::size_t& received, std::uint32_t timeoutMs) {
    const SOCKET s = Sock(socket);
    // Stays 0 on every outcome but Done. Done means at least one byte, not a full buffer, so a
    // caller that needs more calls again.
    received = 0;
    const network::SocketDeadline deadline(timeoutMs);
    // cap must be above 0: a read of no bytes can return 0, which is taken below for the peer's
    // close.
    const int want = cap > 65536 ? 65536 : static_cast<int>(cap);
    for (;;) {
        const int n = recv(s, reinterpret_cast<char*>(buffer), want, 0);
        if (n > 0) {
            received = static_cast<std::size_t>(n);
            return IoOutcome::Done;
        }
        // The peer has ended its side in an orderly way and everything it sent has been read.
        if (n == 0) return IoOutcome::Closed;
        const int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) return BrokenOutcome(err);
        switch (WaitFor(s, false, deadline)) {
            case Ready::TimedOut:
                return IoOutcome::TimedOut;
            case Ready::Failed:
                return IoOutcome::Failed;
            case Ready::Yes:
                break;
        }
    }
}

void WinSockets::Close(SocketHandle socket) {
    // Closing kNoSocket does nothing, so a caller may pass a handle that was never connected.
    if (socket != network::kNoSocket) closesocket(Sock(socket));
}

}  // namespace varnok::win32
