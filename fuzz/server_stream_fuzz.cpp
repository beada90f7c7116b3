// The network serial port against whatever a server may send: the fuzzer's
// input is the server's side of the connection, in pieces (a length byte,
// then that many bytes; length 0 is a wait that times out). The client opens
// the port, reads what comes, writes bytes with 0xFF among them and purges.
// Checks: not one data byte leaves before the open succeeds; after it, the
// data sent is exactly what was written, 0xFF doubled; every call ends.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"
#include "device/Clock.h"
#include "device/PortResult.h"
#include "network/Rfc2217PortOps.h"
#include "network/SocketOps.h"
#include "network/TelnetCodec.h"

namespace {

using varnok::fuzz::Bytes;
using varnok::fuzz::FuzzInput;
using namespace varnok::network;

// Virtual time: each look at the clock moves it on by a millisecond, and a
// wait that times out by its whole length, so that every time-out ends.
class VirtualClock final : public varnok::Clock {
public:
    std::uint64_t NowUs() override { return now_ += 1000; }
    void SleepUs(std::uint64_t us) override { now_ += us; }
    void Pass(std::uint32_t ms) { now_ += std::uint64_t{ms} * 1000; }

private:
    std::uint64_t now_ = 0;
};

class FuzzSockets final : public SocketOps {
public:
    FuzzSockets(FuzzInput& input, VirtualClock& clock) : input_(input), clock_(clock) {}

    ConnectResult Connect(const std::string&, std::uint16_t, std::uint32_t) override {
        return {ConnectOutcome::Connected, 7, ""};
    }
    IoOutcome SendAll(SocketHandle, const std::uint8_t* data, std::size_t len,
                      std::uint32_t) override {
        sent.insert(sent.end(), data, data + len);
        return IoOutcome::Done;
    }
    IoOutcome Receive(SocketHandle, std::uint8_t* buffer, std::size_t cap, std::size_t& received,
                      std::uint32_t timeoutMs) override {
        received = 0;
        if (input_.AtEnd()) return IoOutcome::Closed;
        const Bytes chunk = input_.Chunk();
        if (chunk.empty()) {
            clock_.Pass(timeoutMs);
            return IoOutcome::TimedOut;
        }
        received = std::min(chunk.size(), cap);
        std::copy(chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(received), buffer);
        return IoOutcome::Done;
    }
    void Close(SocketHandle) override {}

    Bytes sent;

private:
    FuzzInput& input_;
    VirtualClock& clock_;
};

// The data bytes among what the client sent.
Bytes DataIn(const Bytes& wire) {
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    decoder.Feed(wire.data(), wire.size(), data, events);
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    VirtualClock clock;
    FuzzSockets sockets(input, clock);
    Rfc2217PortOps port(sockets, clock);
    port.Map(1, "rfc2217://127.0.0.1:4001");

    varnok::PortResult result = 0;
    varnok::PortHandle handle = varnok::InvalidPortHandle;
    port.OpenPort(1, varnok::kLineBaud, varnok::kLineByteSize, varnok::kLineStopBits,
                  varnok::kLineParity, result, handle);
    FUZZ_CHECK(DataIn(sockets.sent).empty());
    if (result != varnok::port_result::Ok) {
        FUZZ_CHECK(handle == varnok::InvalidPortHandle);
        FUZZ_CHECK(!port.OpenError(1).empty());
        return 0;
    }
    (void)port.SetReadTimeout(handle, 1000);
    for (std::size_t reads = 0; reads <= size; ++reads) {
        std::uint8_t b = 0;
        port.ReadByte(handle, b, result);
        if (result != varnok::port_result::Ok) break;
    }
    const std::size_t before = sockets.sent.size();
    const Bytes written{0xFF, 0x00, 0xFF, 0xFF, 0x0D};
    port.WriteBlock(handle, written.data(), written.size());
    port.WriteByte(handle, 0xFF, result);
    const Bytes after(sockets.sent.begin() + static_cast<std::ptrdiff_t>(before),
                      sockets.sent.end());
    if (result == varnok::port_result::Ok) {
        // Nothing came in between: the writes alone, 0xFF doubled.
        FUZZ_CHECK(after == (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF}));
    }
    port.PurgeRx(handle);
    port.ClosePort(handle);
    return 0;
}
