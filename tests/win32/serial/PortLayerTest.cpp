// The Win32 port layer on COM ports that lead to pseudo-terminals, under
// wine. run_port_tests.sh starts the far ends (pty_peers.py, flowmeter-sim),
// maps the ports and says which is which in the environment:
//   VARNOK_COM_ECHO     sends back every byte
//   VARNOK_COM_SILENT   never sends
//   VARNOK_COM_HANGUP   echoes, and closes its side on 0xEE
//   VARNOK_COM_STUCK    never reads
//   VARNOK_COM_METER    flowmeter-sim, a table instrument (optional)
//   VARNOK_COM_MISSING  a number that leads nowhere
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "device/PortResult.h"
#include "win32/serial/ComPort.h"
#include "win32/serial/PortNames.h"

namespace varnok::win32 {
namespace {

using Ms = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

int PortOf(const char* role) {
    const char* value = std::getenv(role);
    if (value == nullptr) {
        ADD_FAILURE() << role << " is not set: run these tests through run_port_tests.sh";
        return 0;
    }
    return std::atoi(value);
}

template <typename F>
Ms Timed(F f) {
    const auto t0 = Clock::now();
    f();
    return std::chrono::duration_cast<Ms>(Clock::now() - t0);
}

// Loose bound for anything that must come back by a time-out of its own.
constexpr Ms kNoHang{8000};

// The port routines every test here opens and uses its ports with.
Win32PortOps& Ports() {
    static Win32PortOps ports;
    return ports;
}

class Port {
public:
    explicit Port(int portNo) {
        Ports().OpenPort(portNo, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result,
                         handle);
    }
    ~Port() { Ports().ClosePort(handle); }
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    PortResult Read(std::uint8_t& b) {
        PortResult r = 0xFF;
        Ports().ReadByte(handle, b, r);
        return r;
    }
    PortResult Write(std::uint8_t b) {
        PortResult r = 0xFF;
        Ports().WriteByte(handle, b, r);
        return r;
    }
    // Up to n bytes, each read with the port's read time-out; stops at the
    // first read that brings none.
    std::vector<std::uint8_t> ReadUpTo(std::size_t n) {
        std::vector<std::uint8_t> got;
        std::uint8_t b = 0;
        while (got.size() < n && Read(b) == port_result::Ok) got.push_back(b);
        return got;
    }

    PortResult result = 0xFF;
    PortHandle handle = InvalidPortHandle;
};

// The port opened as another program opens it, with no settings changed.
HANDLE OpenPlain(int portNo) {
    return CreateFileA(PortDeviceName(portNo).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// A previous owner of the port that leaves XON/XOFF on in both directions
// (and the other flow controls a transparent line must not have).
void LeaveFlowControlOn(int portNo) {
    const HANDLE h = OpenPlain(portNo);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.fNull = TRUE;
    dcb.fAbortOnError = TRUE;
    ASSERT_TRUE(SetCommState(h, &dcb));
    DCB check{};
    check.DCBlength = sizeof check;
    ASSERT_TRUE(GetCommState(h, &check));
    EXPECT_TRUE(check.fOutX && check.fInX) << "the previous owner's XON/XOFF did not stay";
    CloseHandle(h);
}

TEST(PortOpening, ExistingPortOpensWithTheLineSettingsAndTimeouts) {
    Port port(PortOf("VARNOK_COM_ECHO"));
    ASSERT_EQ(port.result, port_result::Ok);
    const HANDLE h = reinterpret_cast<HANDLE>(port.handle);
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    ASSERT_TRUE(GetCommState(h, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, NOPARITY);
    EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
    EXPECT_FALSE(dcb.fOutX);
    EXPECT_FALSE(dcb.fInX);
    EXPECT_FALSE(dcb.fOutxCtsFlow);
    EXPECT_FALSE(dcb.fOutxDsrFlow);
    COMMTIMEOUTS t{};
    ASSERT_TRUE(GetCommTimeouts(h, &t));
    EXPECT_EQ(t.ReadIntervalTimeout, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutMultiplier, MAXDWORD);
    EXPECT_EQ(t.ReadTotalTimeoutConstant, 3000u);
    EXPECT_EQ(t.WriteTotalTimeoutMultiplier, 0u);
    EXPECT_EQ(t.WriteTotalTimeoutConstant, 2000u);
}

TEST(PortOpening, MissingPortGivesOneAndNoHandle) {
    Port port(PortOf("VARNOK_COM_MISSING"));
    EXPECT_EQ(port.result, port_result::NoSuchPort);
    EXPECT_EQ(port.handle, InvalidPortHandle);
}

TEST(PortOpening, PortIsFreeAgainAfterClose) {
    const int portNo = PortOf("VARNOK_COM_ECHO");
    for (int round = 0; round < 3; ++round) {
        Port port(portNo);
        EXPECT_EQ(port.result, port_result::Ok) << "round " << round;
    }
}

// Every byte value, 0x11 and 0x13 among them, goes out and comes back
// unchanged, although the port's previous owner left XON/XOFF on.
TEST(Transparency, AllByteValuesBothWaysAfterAnOwnerLeftFlowControlOn) {
    const int portNo = PortOf("VARNOK_COM_ECHO");
    LeaveFlowControlOn(portNo);
    Port port(portNo);
    ASSERT_EQ(port.result, port_result::Ok);
    ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 1000));

    std::vector<std::uint8_t> all(256);
    for (int v = 0; v < 256; ++v) all[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v);
    // As a request goes out: whole, in one write.
    Ports().WriteBlock(port.handle, all.data(), all.size());
    EXPECT_EQ(port.ReadUpTo(256), all);
    // As an upload goes out: byte by byte.
    for (std::uint8_t b : all) EXPECT_EQ(port.Write(b), port_result::Ok) << int(b);
    EXPECT_EQ(port.ReadUpTo(256), all);
    // Ahead of queued output.
    for (std::uint8_t b : {0x00, 0x11, 0x13, 0xFF}) {
        EXPECT_TRUE(Ports().SendAhead(port.handle, b)) << int(b);
        std::uint8_t got = 0;
        ASSERT_EQ(port.Read(got), port_result::Ok) << int(b);
        EXPECT_EQ(got, b);
    }
}

// With nothing coming, a read gives 7 after the read time-out: 3000 ms right
// after the open, 1000 ms once set (bounds loose for a busy machine, but
// apart enough to tell the two).
TEST(ReadTimeout, ThreeSecondsAfterOpenThenAsSet) {
    Port port(PortOf("VARNOK_COM_SILENT"));
    ASSERT_EQ(port.result, port_result::Ok);
    std::uint8_t b = 0;
    PortResult r = 0xFF;
    Ms took = Timed([&] { r = port.Read(b); });
    EXPECT_EQ(r, port_result::NothingMoved);
    EXPECT_GE(took, Ms(2900));
    EXPECT_LT(took, Ms(5500));

    ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 1000));
    took = Timed([&] { r = port.Read(b); });
    EXPECT_EQ(r, port_result::NothingMoved);
    EXPECT_GE(took, Ms(950));
    EXPECT_LT(took, Ms(2500));
}

// A reply that arrives in one burst is read byte by byte, each read
// returning at once with the next buffered byte.
TEST(ReadTimeout, BurstIsReadByteByByteAtOnce) {
    Port port(PortOf("VARNOK_COM_ECHO"));
    ASSERT_EQ(port.result, port_result::Ok);
    ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 1000));
    const std::vector<std::uint8_t> reply{0x55, 0x01, 0x07, 0x29, 0x39, 0x30,
                                          0x31, 0x32, 0x00, 0x11, 0x13};
    Ports().WriteBlock(port.handle, reply.data(), reply.size());
    Sleep(300);  // the whole echo is in before the first read
    std::vector<std::uint8_t> got;
    const Ms took = Timed([&] { got = port.ReadUpTo(reply.size()); });
    EXPECT_EQ(got, reply);
    // Eleven reads that each waited out even a part of the 1000 ms time-out
    // would take far longer.
    EXPECT_LT(took, Ms(600));
}

TEST(Purge, DropsWhatWasReceivedAndNotRead) {
    Port port(PortOf("VARNOK_COM_ECHO"));
    ASSERT_EQ(port.result, port_result::Ok);
    ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 500));
    const std::uint8_t request[] = {0xAA, 0x03};
    Ports().WriteBlock(port.handle, request, sizeof request);
    Sleep(300);
    Ports().PurgeRx(port.handle);
    std::uint8_t b = 0;
    EXPECT_EQ(port.Read(b), port_result::NothingMoved) << "byte " << int(b) << " survived";

    // Without the purge the same bytes would have been read.
    Ports().WriteBlock(port.handle, request, sizeof request);
    Sleep(300);
    EXPECT_EQ(port.ReadUpTo(2), std::vector<std::uint8_t>(request, request + 2));
}

// The far side goes away: reads and writes come back (with a non-zero
// result) instead of hanging, and the port closes.
TEST(HangUp, FarSideGoingAwayNeverHangsTheProgram) {
    const int portNo = PortOf("VARNOK_COM_HANGUP");
    Port port(portNo);
    ASSERT_EQ(port.result, port_result::Ok);
    ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 1000));
    ASSERT_EQ(port.Write(0x41), port_result::Ok);
    std::uint8_t b = 0;
    ASSERT_EQ(port.Read(b), port_result::Ok);
    EXPECT_EQ(b, 0x41);

    ASSERT_EQ(port.Write(0xEE), port_result::Ok);  // the far side hangs up
    Sleep(300);
    PortResult r = port_result::Ok;
    for (int i = 0; i < 3; ++i) {
        const Ms took = Timed([&] { r = port.Read(b); });
        EXPECT_NE(r, port_result::Ok);
        EXPECT_LT(took, kNoHang) << "read " << i;
    }
    for (int i = 0; i < 3; ++i) {
        const Ms took = Timed([&] { port.Write(0x42); });
        EXPECT_LT(took, kNoHang) << "write " << i;
    }
    const std::uint8_t request[] = {0xAA, 0x09};
    EXPECT_LT(Timed([&] { Ports().WriteBlock(port.handle, request, sizeof request); }), kNoHang);
    EXPECT_LT(Timed([&] { Ports().PurgeRx(port.handle); }), kNoHang);
}

// A far side that takes nothing more: a write gives up after about 2000 ms
// with 7 instead of blocking the program for good.
TEST(WriteBound, WriteToAPortThatTakesNothingGivesUp) {
    Port port(PortOf("VARNOK_COM_STUCK"));
    ASSERT_EQ(port.result, port_result::Ok);
    const HANDLE h = reinterpret_cast<HANDLE>(port.handle);
    // Fill every buffer on the way with whole blocks until one goes out
    // only in part.
    std::vector<std::uint8_t> block(4096, 0x5A);
    std::size_t sent = 0;
    bool full = false;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!full && Clock::now() < deadline) {
        DWORD put = 0;
        const Ms took = Timed([&] {
            full = !WriteFile(h, block.data(), static_cast<DWORD>(block.size()), &put, nullptr) ||
                   put < block.size();
        });
        ASSERT_LT(took, kNoHang) << "after " << sent << " bytes";
        sent += put;
    }
    ASSERT_TRUE(full) << sent << " bytes went out and there was still room";

    PortResult r = 0xFF;
    const Ms took = Timed([&] { r = port.Write(0x5A); });
    EXPECT_EQ(r, port_result::NothingMoved);
    EXPECT_GE(took, Ms(1500));
    EXPECT_LT(took, kNoHang);
    // The other ways out come back too.
    const std::uint8_t request[] = {0xAA, 0x01};
    EXPECT_LT(Timed([&] { Ports().WriteBlock(port.handle, request, sizeof request); }), kNoHang);
    // Whether the byte went out or not, the call must come back.
    EXPECT_LT(Timed([&] { (void)Ports().SendAhead(port.handle, 0x00); }), kNoHang);
    EXPECT_LT(Timed([&] { Ports().ClosePort(port.handle); }), kNoHang);
    port.handle = InvalidPortHandle;
}

// The settings a previous owner left on the port, and the time-outs of a
// fresh handle, as another program sees them.
struct SeenState {
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
};

void ExpectSameSettings(const DCB& a, const DCB& b, const char* when) {
    EXPECT_EQ(a.BaudRate, b.BaudRate) << when;
    EXPECT_EQ(a.ByteSize, b.ByteSize) << when;
    EXPECT_EQ(a.Parity, b.Parity) << when;
    EXPECT_EQ(a.StopBits, b.StopBits) << when;
    EXPECT_EQ(a.fOutX, b.fOutX) << when;
    EXPECT_EQ(a.fInX, b.fInX) << when;
    EXPECT_EQ(a.fOutxCtsFlow, b.fOutxCtsFlow) << when;
    EXPECT_EQ(a.fRtsControl, b.fRtsControl) << when;
    EXPECT_EQ(a.fDtrControl, b.fDtrControl) << when;
    EXPECT_EQ(a.XonChar, b.XonChar) << when;
    EXPECT_EQ(a.XoffChar, b.XoffChar) << when;
}

void ExpectSameTimeouts(const COMMTIMEOUTS& a, const COMMTIMEOUTS& b) {
    EXPECT_EQ(a.ReadIntervalTimeout, b.ReadIntervalTimeout);
    EXPECT_EQ(a.ReadTotalTimeoutMultiplier, b.ReadTotalTimeoutMultiplier);
    EXPECT_EQ(a.ReadTotalTimeoutConstant, b.ReadTotalTimeoutConstant);
    EXPECT_EQ(a.WriteTotalTimeoutMultiplier, b.WriteTotalTimeoutMultiplier);
    EXPECT_EQ(a.WriteTotalTimeoutConstant, b.WriteTotalTimeoutConstant);
}

// A previous owner leaves 19200 baud, 7 data bits, even parity, one stop
// bit and XON/XOFF on; returns what a fresh open then reads.
SeenState LeaveOtherSettings(int portNo) {
    SeenState seen;
    const HANDLE h = OpenPlain(portNo);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    if (h == INVALID_HANDLE_VALUE) return seen;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    EXPECT_TRUE(GetCommState(h, &dcb));
    dcb.BaudRate = 19200;
    dcb.ByteSize = 7;
    dcb.Parity = EVENPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fOutX = TRUE;
    dcb.fInX = TRUE;
    EXPECT_TRUE(SetCommState(h, &dcb));
    CloseHandle(h);
    const HANDLE again = OpenPlain(portNo);
    EXPECT_NE(again, INVALID_HANDLE_VALUE) << GetLastError();
    seen.dcb.DCBlength = sizeof seen.dcb;
    EXPECT_TRUE(GetCommState(again, &seen.dcb));
    EXPECT_TRUE(GetCommTimeouts(again, &seen.timeouts));
    CloseHandle(again);
    return seen;
}

// The port goes back to what it had: its settings for the next program, and
// the time-outs on the port object itself (seen through a duplicate of the
// handle, which outlives the close).
TEST(LeftAsFound, SettingsAndTimeoutsGoBackBeforeTheClose) {
    const int portNo = PortOf("VARNOK_COM_SILENT");
    const SeenState before = LeaveOtherSettings(portNo);
    ASSERT_EQ(before.dcb.BaudRate, 19200u) << "the previous owner's settings did not stay";

    HANDLE duplicate = INVALID_HANDLE_VALUE;
    {
        Port port(portNo);
        ASSERT_EQ(port.result, port_result::Ok);
        ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), reinterpret_cast<HANDLE>(port.handle),
                                    GetCurrentProcess(), &duplicate, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS));
        std::uint8_t b = 0;
        ASSERT_TRUE(Ports().SetReadTimeout(port.handle, 10));
        EXPECT_EQ(port.Read(b), port_result::NothingMoved);  // a silent port
    }
    DCB onObject{};
    onObject.DCBlength = sizeof onObject;
    COMMTIMEOUTS timeoutsOnObject{};
    ASSERT_TRUE(GetCommState(duplicate, &onObject));
    ASSERT_TRUE(GetCommTimeouts(duplicate, &timeoutsOnObject));
    CloseHandle(duplicate);
    ExpectSameSettings(onObject, before.dcb, "on the port object after the close");
    ExpectSameTimeouts(timeoutsOnObject, before.timeouts);

    const HANDLE next = OpenPlain(portNo);
    ASSERT_NE(next, INVALID_HANDLE_VALUE) << GetLastError();
    DCB seen{};
    seen.DCBlength = sizeof seen;
    ASSERT_TRUE(GetCommState(next, &seen));
    CloseHandle(next);
    ExpectSameSettings(seen, before.dcb, "for the next program");
}

}  // namespace
}  // namespace varnok::win32
