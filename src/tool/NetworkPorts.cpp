/*
 * Lets a network serial address serve as a port: the name is recognized, then parsed into a
 * target, and a layer over the caller's sockets and clock maps that target's number to its
 * address.
 */
#include "tool/NetworkPorts.h"

#include "network/Rfc2217Address.h"
#include "network/Rfc2217PortOps.h"

namespace varnok::tool {

namespace {

class NetworkLayer final : public PortLayer {
public:
    NetworkLayer(const PortTarget& target, network::SocketOps& sockets, Clock& clock)
        : target_(target), ports_(sockets, clock), clock_(clock) {
        // Ties the number to the address before any open, since an open carries only the number.
        ports_.Map(target.portNo, target.name);
    }
    PortOps& Ops() override { return ports_; }
    Clock& Time() override { return clock_; }
    std::string NameOf(int portNo) const override {
        return portNo == target_.portNo ? target_.name : std::string();
    }
    std::string WhyNotOpened(int portNo) override { return ports_.OpenError(portNo); }

private:
    PortTarget target_;
    network::Rfc2217PortOps ports_;
    // Held by reference, so the clock must outlive the layer.
    Clock& clock_;
};

}  // namespace

bool IsNetworkPortName(const std::string& given) { return network::LooksLikeRfc2217Address(given); }

std::optional<PortTarget> NetworkPortNamed(const std::string& given, std::string& error) {
    if (!network::ParseRfc2217Address(given, error)) return std::nullopt;
    // Each such target gets number 0; its name is what sets it apart.
    return PortTarget{0, given};
}

std::unique_ptr<PortLayer> NetworkPortLayer(const PortTarget& target, network::SocketOps& sockets,
                                            Clock& clock) {
    return std::make_unique<NetworkLayer>(target, sockets, clock);
}

}  // namespace varnok::tool
