#pragma once
#include <cstddef>
#include <cstdint>

#include "device/PortResult.h"

namespace varnok {

// Every serial port operation the program needs. Each system's port layer
// implements it; tests substitute a simulated line.
// None of them throws.
class PortOps {
public:
    virtual ~PortOps() = default;

    // Opens port number portNo (1 to 16) and applies the line settings,
    // a 3000 ms read time-out and a purge of both directions. On a non-zero
    // result no port is left open and handle is InvalidPortHandle.
    virtual void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                          std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                          PortHandle& handle) = 0;

    // Afterwards a read returns at once with a byte already received, waits
    // for the first byte up to ms milliseconds otherwise.
    [[nodiscard]] virtual bool SetReadTimeout(PortHandle handle, std::uint32_t ms) = 0;

    // Result 0: b holds the byte; 6: the call failed; 7: no byte came.
    virtual void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) = 0;

    // Result 0: written; 6: the call failed; 7: nothing written.
    virtual void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) = 0;

    // Drops whatever has been received and not yet read.
    virtual void PurgeRx(PortHandle handle) = 0;

    // Sends one byte ahead of queued output (nothing is queued when it is used).
    [[nodiscard]] virtual bool SendAhead(PortHandle handle, std::uint8_t b) = 0;

    // Writes a whole request in one call; the outcome is not reported.
    virtual void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) = 0;

    virtual void ClosePort(PortHandle handle) = 0;
};

}  // namespace varnok
