#pragma once
#include <map>
#include <string>

#include "serial/ComPort.h"
#include "serial/PortOps.h"

namespace varnok::test {

// The real terminal routines, with chosen port numbers leading to chosen
// devices (pseudo-terminals) and every other number missing, so that a test
// never touches the machine's own serial ports.
class PathPortOps final : public PortOps {
public:
    void Map(int portNo, std::string path) { paths_[portNo] = std::move(path); }

    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        const auto it = paths_.find(portNo);
        if (it == paths_.end()) {
            result = port_result::NoSuchPort;
            handle = InvalidPortHandle;
            return;
        }
        OpenDevice(it->second, baud, byteSize, stopBits, parity, result, handle);
    }
    bool SetReadTimeout(PortHandle h, std::uint32_t ms) override { return varnok::SetReadTimeout(h, ms); }
    void ReadByte(PortHandle h, std::uint8_t& b, PortResult& r) override { varnok::ReadByte(h, b, r); }
    void WriteByte(PortHandle h, std::uint8_t b, PortResult& r) override { varnok::WriteByte(h, b, r); }
    void PurgeRx(PortHandle h) override { varnok::PurgeRx(h); }
    bool SendAhead(PortHandle h, std::uint8_t b) override { return varnok::SendAhead(h, b); }
    void WriteBlock(PortHandle h, const std::uint8_t* d, std::size_t n) override { varnok::WriteBlock(h, d, n); }
    void ClosePort(PortHandle h) override { varnok::ClosePort(h); }

private:
    std::map<int, std::string> paths_;
};

}  // namespace varnok::test
