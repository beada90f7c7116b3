/*
 * Checks how port numbers map to device paths, at the edges of each group of names and then over
 * the whole scanned range.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "linux/serial/PortNames.h"

namespace varnok::posix {
namespace {

struct PortNameCase {
    int portNo;
    const char* device;
};

class PortDeviceNameTest : public ::testing::TestWithParam<PortNameCase> {};

TEST_P(PortDeviceNameTest, MapsNumberToDevice) {
    EXPECT_EQ(PortDeviceName(GetParam().portNo), GetParam().device);
}

// Ports 1 to 8 are USB adapters, 9 to 12 ACM devices and 13 to 16 built-in ports. Numbers outside
// give an empty name.
INSTANTIATE_TEST_SUITE_P(
    TableEdges, PortDeviceNameTest,
    ::testing::Values(PortNameCase{1, "/dev/ttyUSB0"}, PortNameCase{8, "/dev/ttyUSB7"},
                      PortNameCase{9, "/dev/ttyACM0"}, PortNameCase{12, "/dev/ttyACM3"},
                      PortNameCase{13, "/dev/ttyS0"}, PortNameCase{16, "/dev/ttyS3"},
                      PortNameCase{0, ""}, PortNameCase{17, ""}, PortNameCase{-1, ""}),
    [](const auto& testCase) {
        const int n = testCase.param.portNo;
        // Test names may not contain a minus sign, so -1 becomes PortMinus1.
        return n < 0 ? "PortMinus" + std::to_string(-n) : "Port" + std::to_string(n);
    });

TEST(PortDeviceNameTest, EveryScannedPortHasItsOwnDevice) {
    std::set<std::string> seen;
    for (int portNo = kFirstPortNo; portNo <= kLastPortNo; ++portNo) {
        const std::string device = PortDeviceName(portNo);
        EXPECT_FALSE(device.empty()) << "port " << portNo;
        // insert reports false for a name already in the set.
        EXPECT_TRUE(seen.insert(device).second) << device << " used twice";
    }
}

}  // namespace
}  // namespace varnok::posix
