/*
 * Forwards each port operation, with its arguments unchanged, to the free function of the same
 * name in varnok::posix. The object adds no checks and no state of its own here, so results and
 * failures are just what those functions report.
 */
#include "linux/serial/TermiosPortOps.h"

#include "linux/serial/ComPort.h"

namespace varnok::posix {

void TermiosPortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                              std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                              PortHandle& handle) {
    // The posix:: qualifier is needed: inside the member, a plain OpenPort would find the member
    // itself and recurse without end. The same holds for the other forwarders.
    posix::OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
}

bool TermiosPortOps::SetReadTimeout(PortHandle handle, std::uint32_t ms) {
    return posix::SetReadTimeout(handle, ms);
}

void TermiosPortOps::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    posix::ReadByte(handle, b, result);
}

void TermiosPortOps::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    posix::WriteByte(handle, b, result);
}

void TermiosPortOps::PurgeRx(PortHandle handle) { posix::PurgeRx(handle); }

bool TermiosPortOps::SendAhead(PortHandle handle, std::uint8_t b) {
    return posix::SendAhead(handle, b);
}

void TermiosPortOps::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    posix::WriteBlock(handle, data, len);
}

void TermiosPortOps::ClosePort(PortHandle handle) { posix::ClosePort(handle); }

}  // namespace varnok::posix
