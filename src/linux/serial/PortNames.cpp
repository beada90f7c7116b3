/*
 * Translates between port numbers and device names from a single table; the reverse lookup tries
 * each number through the forward one, so the two directions cannot disagree.
 */
#include "linux/serial/PortNames.h"

#include <array>

namespace varnok::posix {

namespace {

// One row per kind of device, in port-number order.
struct PortRange {
    int firstPortNo;
    int count;
    const char* devicePrefix;
};

constexpr std::array<PortRange, 3> kPortTable{{
    {1, 8, "/dev/ttyUSB"},
    {9, 4, "/dev/ttyACM"},
    {13, 4, "/dev/ttyS"},
}};

// These checks pin the table's two ends only (13 + 4 - 1 = 16). Each row must also start where the
// one before it stops: 1 + 8 = 9, 9 + 4 = 13.
static_assert(kPortTable.front().firstPortNo == kFirstPortNo);
static_assert(kPortTable.back().firstPortNo + kPortTable.back().count - 1 == kLastPortNo);

}  // namespace

std::string PortDeviceName(int portNo) {
    for (const PortRange& range : kPortTable) {
        // Port 11 gives index 10 in the first row, which is too high, then 2 in the second:
        // /dev/ttyACM2.
        const int index = portNo - range.firstPortNo;
        if (index >= 0 && index < range.count) {
            return range.devicePrefix + std::to_string(index);
        }
    }
    return {};
}

int PortNumberOf(const std::string& device) {
    for (int n = kFirstPortNo; n <= kLastPortNo; ++n) {
        if (PortDeviceName(n) == device) return n;
    }
    return 0;
}

}  // namespace varnok::posix
