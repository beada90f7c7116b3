/*
 * Declares a PortOps whose methods work on COM ports. The class has no data members, so the handle
 * set by OpenPort is all that ties the later calls together; the caller keeps it and passes it to
 * each of them until ClosePort.
 */
#pragma once
#include "device/PortOps.h"

namespace varnok::win32 {

// The port operations on the machine's COM ports, through the Win32
// ComPort routines.
class Win32PortOps : public PortOps {
public:
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;
    // The outcome must be looked at: it is the only sign that the new wait was refused.
    [[nodiscard]] bool SetReadTimeout(PortHandle handle, std::uint32_t ms) override;
    void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) override;
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override;
    void PurgeRx(PortHandle handle) override;
    [[nodiscard]] bool SendAhead(PortHandle handle, std::uint8_t b) override;
    void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) override;
    void ClosePort(PortHandle handle) override;
};

}  // namespace varnok::win32
