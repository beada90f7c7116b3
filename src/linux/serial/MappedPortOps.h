#pragma once
#include <map>
#include <string>

#include "linux/serial/ComPort.h"

namespace varnok::posix {

// The terminal routines with chosen port numbers leading to chosen devices
// (usually the pseudo-terminal of a simulated instrument) and every other
// number missing, so that the machine's own serial ports are never touched.
// Used by the demonstration build, the tests and the benchmark.
class MappedPortOps final : public TermiosPortOps {
public:
    void Map(int portNo, std::string path) { paths_[portNo] = std::move(path); }
    // The device a number leads to; empty for a missing number.
    std::string PathOf(int portNo) const {
        const auto it = paths_.find(portNo);
        return it != paths_.end() ? it->second : std::string();
    }

    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;

private:
    std::map<int, std::string> paths_;
};

}  // namespace varnok::posix
