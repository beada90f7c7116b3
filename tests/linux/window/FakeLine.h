#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "device/Clock.h"
#include "device/PortOps.h"

namespace varnok::test {

// A serial line for the window tests: every port is missing except, when
// set, one port where an instrument answers the point-to-point probe with a
// fixed reply. It counts what the window's handlers did to the ports and
// lets a test look at the window while a handler is blocked in OpenPort.
class FakeLine : public varnok::PortOps, public varnok::Clock {
public:
    // The instrument answers on this port (0: none).
    int instrumentPort = 0;
    // Reply of a type-7 instrument, version 41, serial 9012, valid check code.
    std::vector<std::uint8_t> reply{0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC};
    // Called at the start of every OpenPort, with the port number.
    std::function<void(int)> onOpen;

    int opens = 0;
    std::vector<varnok::PortHandle> closed;

    static constexpr varnok::PortHandle kHandle = 42;

    void OpenPort(int portNo, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t,
                  varnok::PortResult& result, varnok::PortHandle& handle) override {
        ++opens;
        if (onOpen) onOpen(portNo);
        if (portNo == instrumentPort) {
            result = varnok::port_result::Ok;
            handle = kHandle;
            pending_.clear();
        } else {
            result = varnok::port_result::NoSuchPort;
            handle = varnok::InvalidPortHandle;
        }
    }
    bool SetReadTimeout(varnok::PortHandle, std::uint32_t) override { return true; }
    void ReadByte(varnok::PortHandle, std::uint8_t& b, varnok::PortResult& result) override {
        if (pending_.empty()) {
            result = varnok::port_result::NothingMoved;
            return;
        }
        b = pending_.front();
        pending_.pop_front();
        result = varnok::port_result::Ok;
    }
    void WriteByte(varnok::PortHandle, std::uint8_t, varnok::PortResult& result) override {
        result = varnok::port_result::Ok;
    }
    void PurgeRx(varnok::PortHandle) override { pending_.clear(); }
    bool SendAhead(varnok::PortHandle, std::uint8_t) override { return true; }
    void WriteBlock(varnok::PortHandle, const std::uint8_t* data, std::size_t len) override {
        // Only the point-to-point identification request is answered.
        if (len == 2 && data[0] == 0xAA && data[1] == 0x01)
            pending_.assign(reply.begin(), reply.end());
    }
    void ClosePort(varnok::PortHandle handle) override { closed.push_back(handle); }

    std::uint64_t NowUs() override { return nowUs_; }
    void SleepUs(std::uint64_t us) override { nowUs_ += us; }

private:
    std::deque<std::uint8_t> pending_;
    std::uint64_t nowUs_ = 0;
};

}  // namespace varnok::test
