#pragma once
// Ports behind network serial servers (rfc2217://HOST:PORT), the same on
// both systems: each system hands over its own socket calls.
#include <memory>
#include <optional>
#include <string>

#include "network/SocketOps.h"
#include "tool/Environment.h"

namespace varnok::tool {

// Whether given is meant as a network serial port (rfc2217://...).
bool IsNetworkPortName(const std::string& given);

// A network serial port as given, once its address reads: nullopt with the
// reason in error otherwise.
std::optional<PortTarget> NetworkPortNamed(const std::string& given, std::string& error);

// A port layer over that one network serial port, on the system's sockets.
std::unique_ptr<PortLayer> NetworkPortLayer(const PortTarget& target, network::SocketOps& sockets,
                                            Clock& clock);

}  // namespace varnok::tool
