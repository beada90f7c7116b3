/*
 * Checks how an identification reply becomes type, version and serial number, and which types and
 * versions may load tables or parameters. The tests fill a DeviceLink by hand and call one
 * decoding step on it, so no port or simulated meter is involved. The tables of cases hold the
 * boundaries of both rules.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "device/Discovery.h"

namespace varnok {
namespace {

struct SerialCase {
    const char* name;
    std::uint8_t type;
    std::array<std::uint8_t, 4> serial;
    bool known;
    std::uint16_t devSerial;  // checked only when known
};

class SerialReading : public ::testing::TestWithParam<SerialCase> {};

// Puts a point-to-point reply (check code not needed here) into the link.
DeviceLink LinkWithReply(std::uint8_t type, std::uint8_t version,
                         const std::array<std::uint8_t, 4>& s) {
    DeviceLink link;
    // Six bytes of identification and two for the check code, which stay zero.
    link.RxLen = 8;
    link.RxBuf = {type, version, s[0], s[1], s[2], s[3], 0, 0};
    return link;
}

TEST_P(SerialReading, DecodesAsTheInstrumentMeansIt) {
    const SerialCase& c = GetParam();
    DeviceLink link = LinkWithReply(c.type, 41, c.serial);
    DecodeIdentification(link);
    EXPECT_EQ(link.DevType, c.type);
    EXPECT_EQ(link.DevVersion, 41);
    EXPECT_EQ(link.SerialKnown, c.known);
    if (c.known) {
        EXPECT_EQ(link.DevSerial, c.devSerial);
    }
}

// Serial bytes are read in two ways. As digits, the low four bits of each byte give a decimal
// place: 39 30 31 32 is 9012, and FF FF FF FE is 15000 + 1500 + 150 + 14 = 16664. As two bytes,
// low byte first, 39 30 is 57 + 48 * 256 = 12345; type 8 and a zero third byte take this way. All
// zeros or all ones mean no number, and so does 6217 in digits, but on type 0 only.
INSTANTIATE_TEST_SUITE_P(
    Cases, SerialReading,
    ::testing::Values(
        SerialCase{"DecimalDigits", 7, {0x39, 0x30, 0x31, 0x32}, true, 9012},
        SerialCase{"AllZero", 7, {0x00, 0x00, 0x00, 0x00}, false, 0},
        SerialCase{"AllOnes", 7, {0xFF, 0xFF, 0xFF, 0xFF}, false, 0},
        SerialCase{"AsciiDigitsType1", 1, {0x36, 0x32, 0x31, 0x37}, true, 6217},
        SerialCase{"Placeholder6217OnType0", 0, {0x36, 0x32, 0x31, 0x37}, false, 0},
        SerialCase{"AsciiDigitsType8ReadAsTwoBytes", 8, {0x36, 0x32, 0x31, 0x37}, true, 12854},
        SerialCase{"Type8TwoBytes", 8, {0x39, 0x30, 0x31, 0x32}, true, 12345},
        SerialCase{"ThirdByteZeroTwoBytes", 1, {0x10, 0x27, 0x00, 0x05}, true, 10000},
        SerialCase{"MixedNotAllOnes", 7, {0xFF, 0xFF, 0xFF, 0xFE}, true, 16664},
        SerialCase{"Type0OtherNumberKnown", 0, {0x31, 0x32, 0x33, 0x34}, true, 1234}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The old number survives in DevSerial, so SerialKnown has to be tested before the number is used.
TEST(SerialReading, UnknownSerialKeepsTheOldNumber) {
    DeviceLink link = LinkWithReply(7, 41, {0, 0, 0, 0});
    link.DevSerial = 4321;
    DecodeIdentification(link);
    EXPECT_FALSE(link.SerialKnown);
    EXPECT_EQ(link.DevSerial, 4321);
}

// Three leading bytes move the type to index 3, the version to 4 and the serial to 5 through 8.
TEST(SerialReading, NetworkReplyUsesTheSameRuleShiftedByThree) {
    DeviceLink link;
    link.RxLen = 11;
    link.RxBuf = {0x01, 0x65, 0x06, 5, 35, 0x31, 0x32, 0x33, 0x34, 0, 0};
    DecodeIdentification(link);
    EXPECT_EQ(link.DevType, 5);
    EXPECT_EQ(link.DevVersion, 35);
    EXPECT_TRUE(link.SerialKnown);
    EXPECT_EQ(link.DevSerial, 1234);
}

struct CapabilityCase {
    std::uint8_t type;
    std::uint8_t version;
    bool table;
    bool param;
};

class Capabilities : public ::testing::TestWithParam<CapabilityCase> {};

TEST_P(Capabilities, FollowTypeAndVersion) {
    const CapabilityCase& c = GetParam();
    DeviceLink link;
    link.DevType = c.type;
    link.DevVersion = c.version;
    DecideCapabilities(link);
    // The casts make the message show numbers; a uint8_t would be streamed as a character.
    EXPECT_EQ(link.TableCapable, c.table) << int(c.type) << " v" << int(c.version);
    EXPECT_EQ(link.ParamCapable, c.param) << int(c.type) << " v" << int(c.version);
}

// Types 0, 5, 6 and 11 are tried on both sides of their first parameter version, for example 34
// and 35 for type 5. The table types are accepted at every version listed, even 0.
INSTANTIATE_TEST_SUITE_P(
    Edges, Capabilities,
    ::testing::Values(CapabilityCase{0, 101, false, false}, CapabilityCase{0, 102, false, true},
                      CapabilityCase{16, 101, false, false}, CapabilityCase{16, 255, false, true},
                      CapabilityCase{5, 34, false, false}, CapabilityCase{5, 35, false, true},
                      CapabilityCase{11, 34, false, false}, CapabilityCase{11, 35, false, true},
                      CapabilityCase{6, 20, false, false}, CapabilityCase{6, 21, false, true},
                      CapabilityCase{1, 0, true, false}, CapabilityCase{2, 200, true, false},
                      CapabilityCase{7, 41, true, false}, CapabilityCase{8, 1, true, false},
                      CapabilityCase{9, 255, true, false}, CapabilityCase{10, 100, false, false},
                      CapabilityCase{3, 200, false, false}),
    [](const auto& testCase) {
        return "Type" + std::to_string(testCase.param.type) + "V" +
               std::to_string(testCase.param.version);
    });

}  // namespace
}  // namespace varnok
