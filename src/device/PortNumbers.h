#pragma once

namespace varnok {

// The numbers of the serial ports the program scans, in scanning order. Each
// system's port layer names the device behind a number (PortDeviceName).
inline constexpr int kFirstPortNo = 1;
inline constexpr int kLastPortNo = 16;

inline constexpr bool IsScannedPortNo(int portNo) {
    return portNo >= kFirstPortNo && portNo <= kLastPortNo;
}

}  // namespace varnok
