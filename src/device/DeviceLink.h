#pragma once
#include <array>
#include <cstdint>

#include "device/PortOps.h"

namespace varnok {

// The one record of the open port and the identified instrument. It owns the
// port handle and is the only state shared between discovery and the loads.
// Buffers are indexed from 0: protocol byte k is at index k-1.
struct DeviceLink {
    varnok::PortHandle PortHandle = InvalidPortHandle;
    bool PortOpen = false;     // a port is open and must be closed
    bool Connected = false;    // an instrument is identified on PortHandle (implies PortOpen)
    std::uint8_t ProbeNo = 0;  // 1 point-to-point, 2 network, 3 after a scan that found nothing
    std::array<std::uint8_t, 4> TxBuf{};   // the request; TxBuf[0] keeps the probe's first byte
    std::uint8_t TxLen = 0;                // 2 after probe 1, 4 after probe 2
    std::array<std::uint8_t, 11> RxBuf{};  // the last reply read
    std::uint8_t RxLen = 0;                // 8 for probe 1, 11 for probe 2
    std::uint8_t DevType = 0;
    std::uint8_t DevVersion = 0;
    bool SerialKnown = false;  // DevSerial is valid and file identities are checked
    std::uint16_t DevSerial = 0;
    bool TableCapable = false;
    bool ParamCapable = false;
};

// Closes the port (when one is open) and marks the link as not connected.
void EndLink(DeviceLink& link, PortOps& port);

}  // namespace varnok
