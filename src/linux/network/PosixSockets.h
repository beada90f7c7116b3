#pragma once
#include "network/SocketOps.h"

namespace varnok::posix {

// The socket calls of the network serial port on POSIX: getaddrinfo, a
// non-blocking connect bounded by poll, TCP_NODELAY and SO_KEEPALIVE on the
// connected socket, sends with MSG_NOSIGNAL (a peer gone never raises
// SIGPIPE), what is received acknowledged at once (TCP_QUICKACK), and every
// descriptor closed on exec.
class PosixSockets final : public network::SocketOps {
public:
    network::ConnectResult Connect(const std::string& host, std::uint16_t port,
                                   std::uint32_t timeoutMs) override;
    network::IoOutcome SendAll(network::SocketHandle socket, const std::uint8_t* data,
                               std::size_t len, std::uint32_t timeoutMs) override;
    network::IoOutcome Receive(network::SocketHandle socket, std::uint8_t* buffer, std::size_t cap,
                               std::size_t& received, std::uint32_t timeoutMs) override;
    void Close(network::SocketHandle socket) override;
};

}  // namespace varnok::posix
