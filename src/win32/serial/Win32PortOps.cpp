/*
 * Implements the port operations by passing each call, arguments unchanged, to the routine of the
 * same name in namespace win32. Nothing is checked, converted or remembered on the way, so results
 * and handles are exactly what those routines produce.
 */
#include "win32/serial/Win32PortOps.h"

#include "win32/serial/ComPort.h"

namespace varnok::win32 {

void Win32PortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                            std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                            PortHandle& handle) {
    // The win32:: qualifier is needed here and in the methods below: inside the class the bare
    // name would find the method itself.
    win32::OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
}

bool Win32PortOps::SetReadTimeout(PortHandle handle, std::uint32_t ms) {
    return win32::SetReadTimeout(handle, ms);
}

void Win32PortOps::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    win32::ReadByte(handle, b, result);
}

void Win32PortOps::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    win32::WriteByte(handle, b, result);
}

void Win32PortOps::PurgeRx(PortHandle handle) { win32::PurgeRx(handle); }

bool Win32PortOps::SendAhead(PortHandle handle, std::uint8_t b) {
    return win32::SendAhead(handle, b);
}

void Win32PortOps::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    win32::WriteBlock(handle, data, len);
}

void Win32PortOps::ClosePort(PortHandle handle) { win32::ClosePort(handle); }

}  // namespace varnok::win32
