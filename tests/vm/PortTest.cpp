// The terminal port layer on a real kernel serial driver (8250, ftdi_sio or
// cdc_acm), inside a guest of tests/vm/vm_run.py, with the far end of the
// line on the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include "FarEnd.h"
#include "linux/serial/ComPort.h"
#include "linux/serial/PortNames.h"
#include "support/CaseNames.h"
#include "support/LineCases.h"

namespace varnok::vm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

class RealDriver : public ::testing::Test {
protected:
    void SetUp() override {
        if (ThisGuest().dut.empty()) {
            GTEST_SKIP() << "runs only inside a guest of tests/vm/vm_run.py";
        }
    }
};

// The device under test opened with the program's line settings; the far
// end echoes.
class OpenDut : public RealDriver {
protected:
    void SetUp() override {
        RealDriver::SetUp();
        if (IsSkipped()) return;
        AskFarEnd("echo");
        PortResult result = 0xEE;
        port.OpenDevice(ThisGuest().dut, kLineBaud, kLineByteSize, kLineStopBits, kLineParity,
                        result, handle);
        ASSERT_EQ(result, port_result::Ok) << ThisGuest().dut;
    }
    void TearDown() override { port.ClosePort(handle); }

    PortResult Read(std::uint8_t& b) {
        PortResult result = 0xEE;
        port.ReadByte(handle, b, result);
        return result;
    }
    std::vector<std::uint8_t> ReadCount(std::size_t n) {
        std::vector<std::uint8_t> got;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t b = 0;
            if (Read(b) != port_result::Ok) break;
            got.push_back(b);
        }
        return got;
    }

    posix::TermiosPortOps port;
    PortHandle handle = InvalidPortHandle;
};

TEST_F(OpenDut, TheDriverHoldsTheProgramsTransparentLineSettings) {
    termios t{};
    ASSERT_EQ(tcgetattr(static_cast<int>(handle), &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B9600});
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB | CRTSCTS), tcflag_t{CS8 | CSTOPB});
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

TEST_F(OpenDut, TheFarEndReceivesAtNineSixHundredBaudWithTwoStopBits) {
    if (!ThisGuest().lineSeen) {
        GTEST_SKIP() << "NOT CHECKED on " << ThisGuest().driver
                     << ": its far end is a USB gadget in the guest, whose terminal does not "
                        "take the line coding the adapter's driver sends";
    }
    const std::uint8_t probe[] = {0x00, 0xAA, 0x01};
    port.WriteBlock(handle, probe, sizeof probe);
    ASSERT_EQ(ReadCount(3), std::vector<std::uint8_t>(probe, probe + 3));
    // "now SPEED/STOP under SPEED/STOP:BYTES ...": every byte the far end
    // got from the guest so far, by the line settings it came under.
    std::istringstream answer(AskFarEnd("settings"));
    std::string now, under, now_word;
    answer >> now_word >> now >> under;
    EXPECT_EQ(now, "9600/2");
    std::string seen;
    int kinds = 0;
    while (answer >> seen) {
        ++kinds;
        EXPECT_EQ(seen.substr(0, seen.find(':')), "9600/2") << "bytes arrived under " << seen;
    }
    EXPECT_GE(kinds, 1);
}

// Ways the program writes; the far end sends every byte back.
struct WriterCase {
    const char* what;
    bool byteWise;
};

class ByteValues : public OpenDut, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(ByteValues, EveryOnePassesUnchangedBothWays) {
    ASSERT_TRUE(port.SetReadTimeout(handle, 3000));
    const std::vector<std::uint8_t> bytes = EveryByteValue();
    if (GetParam().byteWise) {
        for (std::uint8_t b : bytes) {
            PortResult result = 0xEE;
            port.WriteByte(handle, b, result);
            ASSERT_EQ(result, port_result::Ok) << int(b);
        }
    } else {
        port.WriteBlock(handle, bytes.data(), bytes.size());
    }
    EXPECT_EQ(ReadCount(bytes.size()), bytes);
}

INSTANTIATE_TEST_SUITE_P(Writers, ByteValues,
                         ::testing::Values(WriterCase{"WriteByte", true},
                                           WriterCase{"WriteBlock", false}),
                         test::NameByWhat());

// The first-byte wait with a silent far end, in the cases the port layer
// runs on pseudo-terminals.
using test::SilenceCase;

class Silence : public OpenDut, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(Silence, ReadGivesNothingMovedAfterTheTimeOut) {
    AskFarEnd("idle");
    if (GetParam().setMs != 0) {
        ASSERT_TRUE(port.SetReadTimeout(handle, GetParam().setMs));
    }
    const auto start = Clock::now();
    std::uint8_t b = 0;
    EXPECT_EQ(Read(b), port_result::NothingMoved);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, GetParam().atLeast);
    EXPECT_LT(elapsed, GetParam().below);
}

INSTANTIATE_TEST_SUITE_P(TimeOuts, Silence, ::testing::ValuesIn(test::kSilenceCases),
                         test::NameByWhat());

bool WaitForPendingInput(PortHandle handle, int count, std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    int pending = 0;
    while (ioctl(static_cast<int>(handle), TIOCINQ, &pending) == 0 && pending < count) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return pending >= count;
}

TEST_F(OpenDut, PurgeDropsWhatWasReceivedAndNothingAfter) {
    const std::uint8_t five[] = {1, 2, 3, 4, 5};
    port.WriteBlock(handle, five, sizeof five);
    ASSERT_TRUE(WaitForPendingInput(handle, 5, 5s));
    port.PurgeRx(handle);

    ASSERT_TRUE(port.SetReadTimeout(handle, 300));
    std::uint8_t b = 0;
    EXPECT_EQ(Read(b), port_result::NothingMoved);

    ASSERT_TRUE(port.SetReadTimeout(handle, 3000));
    ASSERT_TRUE(port.SendAhead(handle, 0x42));
    ASSERT_EQ(Read(b), port_result::Ok);
    EXPECT_EQ(b, 0x42);
}

// Another program of an ordinary user (uid 1000; the superuser may open a
// held terminal anyway) tries the device while this one holds it: a plain
// open gives EBUSY, the port routines give 7. Exit code: the errno or the
// result, 0 for success.
int OpenAsOrdinaryUser(const std::string& path, bool plainOpen) {
    if (setgroups(0, nullptr) != 0 || setgid(1000) != 0 || setuid(1000) != 0) return 100;
    if (plainOpen) {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        return fd < 0 ? errno : 0;
    }
    posix::TermiosPortOps other;
    PortHandle h = InvalidPortHandle;
    PortResult result = 0xEE;
    other.OpenDevice(path, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, h);
    return result;
}

int InChild(const std::string& path, bool plainOpen) {
    const pid_t child = fork();
    if (child == 0) _exit(OpenAsOrdinaryUser(path, plainOpen));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(OpenDut, HeldPortIsRefusedToASecondOpenerUntilClosed) {
    const std::string& dut = ThisGuest().dut;
    ASSERT_EQ(chmod(dut.c_str(), 0666), 0);
    PortHandle second = InvalidPortHandle;
    PortResult result = 0xEE;
    posix::TermiosPortOps secondPort;
    secondPort.OpenDevice(dut, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result,
                          second);
    EXPECT_EQ(result, port_result::Busy) << "a second open by this program";
    EXPECT_EQ(InChild(dut, true), EBUSY) << "a terminal program's plain open";
    EXPECT_EQ(InChild(dut, false), port_result::Busy) << "the port routines of another user";

    port.ClosePort(handle);
    handle = InvalidPortHandle;
    EXPECT_EQ(InChild(dut, false), port_result::Ok) << "after the close";
}

// The adapter pulled out of the guest while the program waits for a byte:
// the read ends at once, every later operation fails at once, and the close
// neither hangs nor leaves the name taken.
TEST_F(OpenDut, AdapterPulledOutEndsTheWaitingReadAndEveryLaterCall) {
    if (ThisGuest().driver != "ftdi") {
        GTEST_SKIP() << "only the USB adapter can be pulled out of the guest";
    }
    ASSERT_TRUE(port.SetReadTimeout(handle, 30000));
    std::thread unplug([] {
        std::this_thread::sleep_for(200ms);
        AskFarEnd("unplug");
    });
    const auto start = Clock::now();
    std::uint8_t b = 0;
    const PortResult read = Read(b);
    const auto waited = Clock::now() - start;
    unplug.join();
    EXPECT_EQ(read, port_result::CallFailed);
    EXPECT_LT(waited, 10s) << "the read time-out is 30 s";

    const auto after = Clock::now();
    EXPECT_EQ(Read(b), port_result::CallFailed);
    PortResult written = 0xEE;
    port.WriteByte(handle, 0x55, written);
    EXPECT_EQ(written, port_result::CallFailed);
    EXPECT_FALSE(port.SendAhead(handle, 0x00));
    port.PurgeRx(handle);
    port.ClosePort(handle);
    handle = InvalidPortHandle;
    EXPECT_LT(Clock::now() - after, 2s);

    // Closed, the adapter comes back under its old name.
    AskFarEnd("replug");
    const auto deadline = Clock::now() + 10s;
    while (access(ThisGuest().dut.c_str(), F_OK) != 0 && Clock::now() < deadline) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(access(ThisGuest().dut.c_str(), F_OK), 0) << ThisGuest().dut << " did not come back";
}

// Port numbers by what is behind them in the guest: the device under test,
// the console, built-in port names without hardware, missing devices.
class PortNumbers : public RealDriver {};

TEST_F(PortNumbers, EachGivesItsResultCode) {
    const Guest& g = ThisGuest();
    posix::TermiosPortOps port;
    for (int portNo = kFirstPortNo; portNo <= kLastPortNo; ++portNo) {
        const std::string path = posix::PortDeviceName(portNo);
        const std::string name = path.substr(std::string("/dev/").size());
        PortResult expected = port_result::NoSuchPort;
        if (path == g.dut) {
            expected = port_result::Ok;
        } else if (name == g.console || (g.driver == "acm" && name == "ttyS1")) {
            // The console is never opened; in the cdc_acm guest the relay
            // to the far end holds ttyS1 (and its lock).
            expected = port_result::Busy;
        } else if (name.rfind("ttyS", 0) == 0) {
            // The kernel keeps four built-in port names; without a UART
            // behind it the open succeeds and reading the settings fails.
            expected = port_result::GetStateFailed;
        }
        PortResult result = 0xEE;
        PortHandle handle = 12345;
        const auto start = Clock::now();
        port.OpenPort(portNo, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
        EXPECT_EQ(result, expected) << path;
        EXPECT_LT(Clock::now() - start, 2s) << path;
        if (result == port_result::Ok) {
            port.ClosePort(handle);
        } else {
            EXPECT_EQ(handle, InvalidPortHandle) << path;
        }
    }
}

}  // namespace
}  // namespace varnok::vm
