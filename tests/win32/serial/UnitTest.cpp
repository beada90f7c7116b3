// The Win32 port layer's pure parts: device names, open-failure codes, the
// settings record and the time-outs it asks for.
#include <gtest/gtest.h>
#include <windows.h>

#include "win32/serial/ComPort.h"
#include "win32/serial/LineState.h"
#include "win32/serial/PortNames.h"

namespace varnok::win32 {
namespace {

// Checks the parts of the port layer that work on plain values: a port number becomes a device
// path, a system error becomes a result code, and line settings and time-outs are filled into
// records in memory. No port is opened, so these tests need no COM device. They share no state and
// can run in any order.
TEST(PortDeviceName, IsTheDeviceNamespaceFormForEveryNumber) {
    EXPECT_EQ(PortDeviceName(1), "\\\\.\\COM1");
    EXPECT_EQ(PortDeviceName(9), "\\\\.\\COM9");
    EXPECT_EQ(PortDeviceName(10), "\\\\.\\COM10");
    EXPECT_EQ(PortDeviceName(16), "\\\\.\\COM16");
}

TEST(OpenFailureResult, FollowsTheSystemError) {
    // Of these six errors only the missing file gives 1 and only denied access gives 7; the rest
    // give 8, a missing path included.
    const std::pair<DWORD, PortResult> cases[] = {
        {ERROR_FILE_NOT_FOUND, 1},    {ERROR_ACCESS_DENIED, 7}, {ERROR_PATH_NOT_FOUND, 8},
        {ERROR_SHARING_VIOLATION, 8}, {ERROR_GEN_FAILURE, 8},   {ERROR_INVALID_NAME, 8},
    };
    for (const auto& [error, result] : cases) EXPECT_EQ(OpenFailureResult(error), result) << error;
}

// Whatever the previous owner left, the line comes out transparent with the
// program's settings; the lines it does not concern stay.
TEST(LineState, SetsTheLineAndSwitchesOffEveryTranslationAndFlowControl) {
    // Every field that must change starts at another value than the one expected, so a field
    // MakeLineState forgets makes a check fail.
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = 115200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = FALSE;
    dcb.fOutX = dcb.fInX = TRUE;
    dcb.fOutxCtsFlow = dcb.fOutxDsrFlow = dcb.fDsrSensitivity = TRUE;
    dcb.fErrorChar = dcb.fNull = dcb.fAbortOnError = TRUE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;

    MakeLineState(dcb, 9600, 8, TWOSTOPBITS, NOPARITY);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_TRUE(dcb.fBinary);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    EXPECT_FALSE(dcb.fDsrSensitivity);
    EXPECT_FALSE(dcb.fErrorChar);
    EXPECT_FALSE(dcb.fNull);
    EXPECT_FALSE(dcb.fAbortOnError);
    // DTR and RTS were set to ENABLE, not the zero of an empty DCB, so a call that cleared the
    // whole record would be noticed here.
    EXPECT_EQ(dcb.fDtrControl, static_cast<DWORD>(DTR_CONTROL_ENABLE));
    EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_ENABLE));
    EXPECT_EQ(dcb.XonChar, 0x11);
    EXPECT_EQ(dcb.DCBlength, sizeof dcb);
}

TEST(Timeouts, ReadsWaitForTheFirstByteOnlyAndWritesAreBounded) {
    for (std::uint32_t ms : {1000u, 3000u}) {
        const COMMTIMEOUTS t = MakeTimeouts(ms);
        // With both of these at MAXDWORD, a read returns buffered bytes at once and otherwise
        // waits up to the constant for the first one.
        EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
        EXPECT_EQ(t.ReadTotalTimeoutMultiplier, MAXDWORD);
        EXPECT_EQ(t.ReadTotalTimeoutConstant, ms);
        // With no share per byte, a write of any length has the same 2000 ms limit, whichever read
        // time-out was asked for.
        EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
        EXPECT_EQ(t.WriteTotalTimeoutConstant, 2000u);
    }
}

}  // namespace
}  // namespace varnok::win32
