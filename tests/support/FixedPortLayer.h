#pragma once
// Given port operations (a simulated line, a mapped terminal) as the
// system's port layer for varnok's commands: whatever layer is asked for,
// it is these operations, with the numbers named as the test says; who
// holds a refused port and whether access was denied are the test's to say.
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "tool/Environment.h"

namespace varnok::test {

class FixedPortLayer final : public tool::PortLayer {
public:
    FixedPortLayer(PortOps& ops, Clock& clock, std::function<std::string(int)> names)
        : ops_(ops), clock_(clock), names_(std::move(names)) {}
    PortOps& Ops() override { return ops_; }
    Clock& Time() override { return clock_; }
    std::string NameOf(int portNo) const override { return names_(portNo); }
    std::optional<PortHolder> HolderOf(int portNo) override {
        return holderOf ? holderOf(portNo) : std::nullopt;
    }
    bool AccessDenied(int portNo) override { return accessDenied && accessDenied(portNo); }
    std::function<std::optional<PortHolder>(int)> holderOf;
    std::function<bool(int)> accessDenied;

private:
    PortOps& ops_;
    Clock& clock_;
    std::function<std::string(int)> names_;
};

// Every layer varnok asks env for is ops, named by names.
inline void UseFixedPorts(tool::Environment& env, PortOps& ops, Clock& clock,
                          const std::function<std::string(int)>& names) {
    env.openPorts = [&ops, &clock, names](const std::optional<tool::PortTarget>&) {
        return std::make_unique<FixedPortLayer>(ops, clock, names);
    };
}

}  // namespace varnok::test
