#pragma once
#include <cstdint>

namespace varnok {

// One-byte outcome of the serial routines. Callers only test zero versus
// non-zero; the codes tell a person reading a trace what happened.
using PortResult = std::uint8_t;

namespace port_result {
inline constexpr PortResult Ok = 0;
inline constexpr PortResult NoSuchPort = 1;      // OpenPort: device does not exist
inline constexpr PortResult GetStateFailed = 2;  // OpenPort: not a terminal
inline constexpr PortResult SetStateFailed = 3;  // OpenPort: settings refused
inline constexpr PortResult TimeoutsFailed = 4;  // OpenPort: time-outs refused
inline constexpr PortResult PurgeFailed = 5;     // OpenPort: purge failed
inline constexpr PortResult CallFailed = 6;      // ReadByte/WriteByte: the call failed
inline constexpr PortResult Busy = 7;            // OpenPort: in use or refused
inline constexpr PortResult NothingMoved = 7;    // ReadByte/WriteByte: no byte moved
inline constexpr PortResult OpenFailed = 8;      // OpenPort: any other failure
}  // namespace port_result

// The system's handle of an open port, as the port layer hands it out (wide
// enough for a descriptor or a pointer-sized handle); InvalidPortHandle when
// none is open. Only the port layer looks inside it.
using PortHandle = std::intptr_t;
inline constexpr PortHandle InvalidPortHandle = -1;

// Line settings the program always uses.
inline constexpr std::uint32_t kLineBaud = 9600;
inline constexpr std::uint8_t kLineByteSize = 8;
inline constexpr std::uint8_t kLineStopBits = 2;  // the code for two stop bits
inline constexpr std::uint8_t kLineParity = 0;    // no parity

}  // namespace varnok
