#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "sim/FlowMeter.h"

namespace varnok::sim::test {

using Bytes = std::vector<std::uint8_t>;

// Feeds bytes to a meter one by one, a byte time apart, and collects what it
// answers. The clock lives in the fixture so that gaps can be made on purpose.
class MeterDriver {
public:
    explicit MeterDriver(FlowMeter& meter) : meter_(meter) {}

    Bytes Send(const Bytes& bytes) {
        Bytes answer;
        for (std::uint8_t b : bytes) {
            nowUs_ += kByteUs;
            const Bytes part = meter_.Receive(b, nowUs_);
            answer.insert(answer.end(), part.begin(), part.end());
        }
        return answer;
    }
    void Wait(std::uint64_t us) { nowUs_ += us; }
    std::uint64_t Now() const { return nowUs_; }

private:
    static constexpr std::uint64_t kByteUs = 1146;
    FlowMeter& meter_;
    std::uint64_t nowUs_ = 0;
};

}  // namespace varnok::sim::test
