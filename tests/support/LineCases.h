// The cases that the port layer's tests on pseudo-terminals
// (tests/linux/serial, tests/loading/PtyLoadTest.cpp) and on the kernel's
// real serial drivers (tests/vm) both run: one table each, so that a case
// added for one line is run on the other as well.
#pragma once
#include <chrono>
#include <cstdint>

namespace varnok::test {

// The first-byte wait with a silent far end: 3000 ms right after the open,
// or what was set. The upper bounds leave a busy machine (or an emulated
// guest) most of a second and more beyond the time-out, yet each fails when
// another of the three waits is waited: 200 ms must not become 1000 or
// 3000, 1000 must not become 3000, and 3000 must not become 1000 (the lower
// bound).
struct SilenceCase {
    const char* what;
    std::uint32_t setMs;  // 0: keep what the open set
    std::chrono::milliseconds atLeast;
    std::chrono::milliseconds below;
};

inline constexpr SilenceCase kSilenceCases[] = {
    {"AfterOpen", 0, std::chrono::milliseconds(2900), std::chrono::milliseconds(4500)},
    {"Set200", 200, std::chrono::milliseconds(150), std::chrono::milliseconds(1000)},
    {"Set1000", 1000, std::chrono::milliseconds(950), std::chrono::milliseconds(2200)},
};

// A parameter load over each of the instrument's protocols: flowmeter-sim's
// --protocol, the interface byte of the file, and the length of the requests
// the link then sends (the network's carry the address).
struct ProtocolCase {
    const char* name;
    const char* protocol;
    std::uint8_t interfaceByte;
    int txLen;
};

inline constexpr ProtocolCase kProtocolCases[] = {
    {"PointToPoint", "p2p", 0, 2},
    {"Network", "net", 1, 4},
};

}  // namespace varnok::test
