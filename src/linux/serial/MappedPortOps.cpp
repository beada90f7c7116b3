/*
 * Looks the port number up in the map of chosen devices and hands the mapped path to OpenPortAt; a
 * number without an entry ends as NoSuchPort with an invalid handle, before any device is opened.
 */
#include "linux/serial/MappedPortOps.h"

#include "linux/serial/ComPort.h"

namespace varnok::posix {

void MappedPortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                             std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                             PortHandle& handle) {
    const auto it = paths_.find(portNo);
    if (it == paths_.end()) {
        result = port_result::NoSuchPort;
        handle = InvalidPortHandle;
        return;
    }
    OpenPortAt(portNo, it->second, baud, byteSize, stopBits, parity, result, handle);
}

}  // namespace varnok::posix
