/*
 * Pins the checksum routine to known values and checks that folding bytes one at a time agrees
 * with the run over a whole buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/Crc.h"

namespace varnok {
namespace {

std::uint16_t CrcOfText(const std::string& s) {
    return CrcOf(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
}

TEST(Crc, MatchesTheModbusCheckValue) {
    // The catalogued check value of CRC-16/MODBUS over "123456789".
    EXPECT_EQ(CrcOfText("123456789"), 0x4B37);
}

TEST(Crc, GivesTheKnownRequestCodes) {
    const std::uint8_t ident[] = {0x01, 0x65};
    const std::uint8_t start[] = {0x01, 0x6D};
    EXPECT_EQ(CrcOf(ident, 2), 0x0BC0);  // sent as C0 0B
    EXPECT_EQ(CrcOf(start, 2), 0xCDC1);  // sent as C1 CD
}

TEST(Crc, FoldingByteByByteEqualsTheRun) {
    const std::uint8_t reply[] = {0x07, 0x29, 0x39, 0x30, 0x31, 0x32};
    std::uint16_t crc = kCrcStart;
    for (std::uint8_t b : reply) ComputeCRC(b, crc);
    EXPECT_EQ(crc, CrcOf(reply, sizeof reply));
    // The whole code is 0xBCC4. The two halves are checked apart because the low byte, C4, goes
    // first on the line.
    EXPECT_EQ(LowByte(crc), 0xC4);
    EXPECT_EQ(HighByte(crc), 0xBC);
}

TEST(Crc, EmptyRunIsTheStartValue) { EXPECT_EQ(CrcOf(nullptr, 0), 0xFFFF); }

}  // namespace
}  // namespace varnok
