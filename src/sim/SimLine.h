#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/PortOps.h"
#include "sim/FlowMeter.h"

namespace varnok::sim {

// What is found behind a port number.
enum class PortState {
    Missing,      // OpenPort gives 1: no such port
    Busy,         // OpenPort gives 7: in use by another program
    NotTerminal,  // OpenPort gives 2: its line settings cannot be read
    Silent,       // opens; nothing is attached, so every read times out
    Meter,        // opens; a FlowMeter is attached (see Attach)
};

enum class LineEventKind {
    Open,        // port, result
    Close,       // port
    PurgeRx,     // port, bytes = the answer bytes dropped
    SetTimeout,  // port, value = milliseconds
    SendAhead,   // port, bytes = the byte
    WriteBlock,  // port, bytes = the request
    WriteByte,   // port, result, bytes = the byte
    Read,        // port, result, bytes = the byte read (empty when none)
    Sleep,       // value = microseconds
};

struct LineEvent {
    LineEventKind kind;
    std::uint64_t timeUs;  // virtual time when the operation began
    int port;              // 0 when the handle named no open port
    PortResult result;
    std::uint64_t value;
    std::vector<std::uint8_t> bytes;
};

// Sixteen simulated serial ports and a virtual clock, in one object that
// stands in for both the terminal layer and the steady clock. Nothing ever
// waits: a read that finds no byte advances virtual time by its time-out,
// every byte on the line takes 11 bit times at 9600 baud (8 data bits, no
// parity, two stop bits, one start bit), and SleepUs just moves the clock.
//
// Every operation is recorded (Events()); misuse such as a second port opened
// while one is open, a stale handle or wrong line settings is recorded in
// Violations() and otherwise tolerated, so tests can assert on it.
class SimLine final : public PortOps, public Clock {
public:
    static constexpr std::uint64_t kByteTimeUs = 1146;  // 11 bits at 9600 baud
    static constexpr std::uint32_t kOpenReadTimeoutMs = 3000;

    SimLine();  // every port Missing

    void SetPort(int portNo, PortState state);
    // Puts the meter behind the port (state Meter). The meter must outlive
    // the line.
    void Attach(int portNo, FlowMeter& meter);
    PortState StateOf(int portNo) const;

    // PortOps
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;
    [[nodiscard]] bool SetReadTimeout(PortHandle handle, std::uint32_t ms) override;
    void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) override;
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override;
    void PurgeRx(PortHandle handle) override;
    [[nodiscard]] bool SendAhead(PortHandle handle, std::uint8_t b) override;
    void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) override;
    void ClosePort(PortHandle handle) override;

    // Clock
    std::uint64_t NowUs() override { return nowUs_; }
    void SleepUs(std::uint64_t us) override;

    // Records and state for tests.
    const std::vector<LineEvent>& Events() const { return events_; }
    std::vector<LineEvent> EventsOf(LineEventKind kind) const;
    std::vector<int> OpenPorts() const;  // port number of every OpenPort call, in order
    bool IsAnyPortOpen() const { return !open_.empty(); }
    int OpenPortNo() const;  // the open port, 0 when none
    std::uint32_t ReadTimeoutMs() const { return readTimeoutMs_; }
    std::size_t PendingRx() const;  // answer bytes waiting to be read on the open port
    const std::vector<std::string>& Violations() const { return violations_; }

private:
    struct Arrival {
        std::uint8_t byte;
        std::uint64_t atUs;  // when it has fully arrived
    };
    struct Port {
        PortState state = PortState::Missing;
        FlowMeter* meter = nullptr;
        std::deque<Arrival> rx;
        std::uint64_t lineFreeAtUs = 0;  // when the meter's last answer byte ends
    };

    Port* PortOf(PortHandle handle, const char* operation);
    int PortNoOf(PortHandle handle) const;
    bool Gone(const Port& port) const;
    // Puts one byte on the line towards the meter and queues its answer.
    void Transmit(Port& port, std::uint8_t b);
    void Record(LineEventKind kind, int port, PortResult result = 0, std::uint64_t value = 0,
                std::vector<std::uint8_t> bytes = {});
    void Violation(std::string text);

    std::array<Port, 17> ports_{};    // index = port number; 0 unused
    std::map<PortHandle, int> open_;  // handle -> port number
    PortHandle nextHandle_ = 1001;
    std::uint64_t nowUs_ = 0;
    std::uint32_t readTimeoutMs_ = kOpenReadTimeoutMs;
    std::vector<LineEvent> events_;
    std::vector<std::string> violations_;
};

}  // namespace varnok::sim
