#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace varnok::network {

// A connected TCP socket as the system's socket layer hands it out; only
// that layer looks inside it.
using SocketHandle = std::intptr_t;
inline constexpr SocketHandle kNoSocket = -1;

// How a connection attempt ended.
enum class ConnectOutcome {
    Connected,    // the socket is connected
    UnknownHost,  // the name does not resolve
    Refused,      // nothing listens there (the host answered with a reset)
    TimedOut,     // no answer within the time-out
    Failed,       // any other failure (no route, no sockets left, ...)
};

struct ConnectResult {
    ConnectOutcome outcome = ConnectOutcome::Failed;
    SocketHandle socket = kNoSocket;  // kNoSocket unless Connected
    std::string detail;               // the system's words on a failure, for messages
};

// How a send or a receive ended.
enum class IoOutcome {
    Done,      // all bytes sent; at least one byte received
    TimedOut,  // the time ran out first (a send may have sent part)
    Closed,    // the other end closed the connection in order
    Reset,     // the connection was reset or broke
    Failed,    // any other failure
};

// The system's socket calls that the network serial client needs. Every call
// returns within its time-out; none throws; none raises a signal.
class SocketOps {
public:
    virtual ~SocketOps() = default;

    // Resolves host (a name, an IPv4 address or an IPv6 address without
    // brackets) and connects to port over TCP, trying each address the name
    // gives, within timeoutMs in all. The connected socket sends small
    // writes at once (no Nagle delay) and notices a peer that vanished
    // (keep-alive probes after some seconds of silence).
    virtual ConnectResult Connect(const std::string& host, std::uint16_t port,
                                  std::uint32_t timeoutMs) = 0;

    // Sends all len bytes, waiting for room up to timeoutMs in all.
    virtual IoOutcome SendAll(SocketHandle socket, const std::uint8_t* data, std::size_t len,
                              std::uint32_t timeoutMs) = 0;

    // Waits up to timeoutMs for data and stores what is there, up to cap
    // bytes, in buffer; received holds the count (non-zero exactly when Done).
    // A timeoutMs of 0 only takes what has already arrived.
    virtual IoOutcome Receive(SocketHandle socket, std::uint8_t* buffer, std::size_t cap,
                              std::size_t& received, std::uint32_t timeoutMs) = 0;

    // Closes the socket at once; nothing for kNoSocket.
    virtual void Close(SocketHandle socket) = 0;
};

}  // namespace varnok::network
