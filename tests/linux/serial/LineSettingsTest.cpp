/*
 * Checks MakeLineSettings on termios structures in memory, without opening a port. Every test
 * starts from CookedSettings, whose options are deliberately wrong for a raw line, so a flag that
 * the function forgets to clear or set shows up. One suite looks at transparency, one at speed and
 * character frame, and one at refused values, which must leave the structure as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "linux/serial/LineSettings.h"
#include "support/CaseNames.h"

namespace varnok::posix {
namespace {

// Settings as a terminal may report them after another program used it:
// every translation, echo, editing and flow-control option switched on.
termios CookedSettings(bool hardwareFlow) {
    termios t;
    // Clears the members not assigned below as well, such as c_line, which the refusal test
    // compares.
    std::memset(&t, 0, sizeof t);
    t.c_iflag = ~tcflag_t{0};
    t.c_oflag = ~tcflag_t{0};
    t.c_lflag = ~tcflag_t{0};
    // Seven bits with odd parity is a frame that most cases have to replace, so bits merely added
    // to the old ones would be noticed.
    t.c_cflag = CS7 | PARENB | PARODD | HUPCL | (hardwareFlow ? CRTSCTS : 0);
    // Both are nonzero, so the zeros expected later must have been written by MakeLineSettings.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 5;
    // Linux keeps the speed bits inside c_cflag, so the speeds have to be set after the assignment
    // above, which would wipe them. No frame case uses 38400, so a speed left unchanged fails.
    cfsetispeed(&t, B38400);
    cfsetospeed(&t, B38400);
    return t;
}

class TransparentLineTest : public ::testing::TestWithParam<bool> {};

TEST_P(TransparentLineTest, NothingTranslatesEchoesOrHoldsBytes) {
    termios t = CookedSettings(GetParam());
    ASSERT_TRUE(MakeLineSettings(t, 9600, 8, 2, 0));

    // Flags that drop, mark or alter received bytes, or that act on XON and XOFF characters. Other
    // input bits are not checked.
    const tcflag_t inputChanges = IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR |
                                  IGNCR | ICRNL | IUCLC | IXON | IXANY | IXOFF;
    EXPECT_EQ(t.c_iflag & inputChanges, 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ISIG | ICANON | ECHO | ECHONL | IEXTEN), 0u);
    // CREAD turns the receiver on, and CLOCAL makes the line ignore the modem's carrier signal.
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL), tcflag_t{CREAD | CLOCAL});
    // With VMIN and VTIME both zero, a read returns at once with whatever has arrived, so any
    // waiting has to be done outside read.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    // Hardware flow control and the hang-up on close stay as reported.
    EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, GetParam());
    EXPECT_NE(t.c_cflag & HUPCL, 0u);
}

INSTANTIATE_TEST_SUITE_P(HardwareFlowOnAndOff, TransparentLineTest, ::testing::Bool(),
                         [](const auto& testCase) {
                             return std::string(testCase.param ? "HardwareFlowOn"
                                                               : "HardwareFlowOff");
                         });

// The stop-bit and parity values are codes, not counts. Stop code 0 leaves CSTOPB clear, while 1
// and 2 set it; parity 0 to 4 stand for none, odd, even, mark and space. So 1200, 7, 2, 2 gives
// CS7 | CSTOPB | PARENB, and the PARODD from the starting settings must be gone.
struct FrameCase {
    std::uint32_t baud;
    std::uint8_t byteSize;
    std::uint8_t stopBits;
    std::uint8_t parity;
    speed_t speed;
    tcflag_t frame;  // expected CSIZE, CSTOPB, PARENB, PARODD and CMSPAR bits
};

class LineFrameTest : public ::testing::TestWithParam<FrameCase> {};

TEST_P(LineFrameTest, SetsSpeedAndCharacterFrame) {
    const FrameCase& c = GetParam();
    termios t = CookedSettings(false);
    ASSERT_TRUE(MakeLineSettings(t, c.baud, c.byteSize, c.stopBits, c.parity));
    EXPECT_EQ(cfgetispeed(&t), c.speed);
    EXPECT_EQ(cfgetospeed(&t), c.speed);
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | PARODD | CMSPAR), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, LineFrameTest,
    ::testing::Values(FrameCase{9600, 8, 2, 0, B9600, CS8 | CSTOPB},  // the instrument's line
                      FrameCase{19200, 8, 0, 0, B19200, CS8},
                      FrameCase{115200, 7, 0, 1, B115200, CS7 | PARENB | PARODD},
                      FrameCase{1200, 7, 2, 2, B1200, CS7 | CSTOPB | PARENB},
                      FrameCase{4800, 8, 0, 3, B4800, CS8 | PARENB | PARODD | CMSPAR},
                      FrameCase{2400, 6, 0, 4, B2400, CS6 | PARENB | CMSPAR},
                      FrameCase{300, 5, 1, 0, B300, CS5 | CSTOPB}),
    [](const auto& testCase) {
        // The first case becomes "9600Baud8Bits2StopParity0". std::to_string promotes the 8-bit
        // fields to int, so they print as digits and not as characters.
        const FrameCase& c = testCase.param;
        return std::to_string(c.baud) + "Baud" + std::to_string(c.byteSize) + "Bits" +
               std::to_string(c.stopBits) + "Stop" + "Parity" + std::to_string(c.parity);
    });

struct RefusedCase {
    const char* what;
    std::uint32_t baud;
    std::uint8_t byteSize;
    std::uint8_t stopBits;
    std::uint8_t parity;
};

class RefusedLineTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedLineTest, LeavesSettingsUntouched) {
    const RefusedCase& c = GetParam();
    termios t = CookedSettings(false);
    // The settings are taken before the call, because a refusal must not leave a half-changed
    // structure behind.
    const termios before = t;
    EXPECT_FALSE(MakeLineSettings(t, c.baud, c.byteSize, c.stopBits, c.parity)) << c.what;
    // Member by member: the structure has padding, which a byte comparison would read.
    EXPECT_EQ(t.c_iflag, before.c_iflag) << c.what;
    EXPECT_EQ(t.c_oflag, before.c_oflag) << c.what;
    EXPECT_EQ(t.c_cflag, before.c_cflag) << c.what;
    EXPECT_EQ(t.c_lflag, before.c_lflag) << c.what;
    EXPECT_EQ(t.c_line, before.c_line) << c.what;
    EXPECT_EQ(std::memcmp(t.c_cc, before.c_cc, sizeof t.c_cc), 0) << c.what;
    EXPECT_EQ(cfgetispeed(&t), cfgetispeed(&before)) << c.what;
    EXPECT_EQ(cfgetospeed(&t), cfgetospeed(&before)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Values, RefusedLineTest,
                         ::testing::Values(RefusedCase{"unknown speed", 9601, 8, 2, 0},
                                           RefusedCase{"zero speed", 0, 8, 2, 0},
                                           RefusedCase{"nine data bits", 9600, 9, 2, 0},
                                           RefusedCase{"four data bits", 9600, 4, 2, 0},
                                           RefusedCase{"1.5 stop bits with 8 data bits", 9600, 8, 1,
                                                       0},
                                           RefusedCase{"stop-bit code 3", 9600, 8, 3, 0},
                                           RefusedCase{"parity code 5", 9600, 8, 2, 5}),
                         test::NameByWhat());

}  // namespace
}  // namespace varnok::posix
