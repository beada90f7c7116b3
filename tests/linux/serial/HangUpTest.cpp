/*
 * Closes the master side of a pseudo-terminal and checks that reads and writes on the open port
 * then report failure instead of waiting. The fixture supplies the terminal pair, the port and its
 * handle, and SetUp adds a long read time-out, so a result within 10 s can only come from the
 * hang-up. One test hangs up in the middle of a read; the parameterised suite hangs up first and
 * then runs one operation per case. The SIGPIPE test keeps the line intact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

#include "OpenPortFixture.h"
#include "linux/serial/ComPort.h"
#include "support/CaseNames.h"

namespace varnok::posix {
namespace {

using namespace std::chrono_literals;
using test::PseudoTerminal;
using Clock = std::chrono::steady_clock;

// The instrument side goes away (as when a USB adapter is pulled out).
class HangUpTest : public test::OpenPortFixture {
protected:
    void SetUp() override {
        OpenPortFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the next line would use a handle that may not be open.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(port.SetReadTimeout(handle, 30000));
    }
};

TEST_F(HangUpTest, WaitingReadEndsAsFailedCall) {
    // The delay gives ReadByte time to be waiting already when the line goes away.
    std::thread unplug([this] {
        std::this_thread::sleep_for(100ms);
        pty.CloseMaster();
    });
    const auto start = Clock::now();
    std::uint8_t b = 0;
    // Preset, so a call that never stores a result is compared by this value and not by an
    // indeterminate one.
    PortResult result = 0xEE;
    port.ReadByte(handle, b, result);
    const auto elapsed = Clock::now() - start;
    // The elapsed time is taken before the join and so covers the read alone. The join itself is
    // required: destroying a joinable std::thread ends the program.
    unplug.join();

    EXPECT_EQ(result, port_result::CallFailed);
    EXPECT_LT(elapsed, 10s);  // the read time-out is 30 s
}

// Once a port has been opened, SIGPIPE (the signal of a write to a line that
// is gone) no longer ends the program.
TEST_F(HangUpTest, BrokenPipeSignalIsHarmless) {
    // Under the default action this raise would kill the test process, so getting past it is the
    // real check; the write then shows that the port still works.
    ASSERT_EQ(raise(SIGPIPE), 0);
    PortResult result = 0xEE;
    port.WriteByte(handle, 0x00, result);
    EXPECT_EQ(result, port_result::Ok);
}

// Every operation after the hang-up fails at once and the program lives on.
struct AfterHangUpCase {
    const char* what;
    // Returns true when the operation reported its failure in its own way: a CallFailed result for
    // the byte calls, false for SendAhead.
    std::function<bool(TermiosPortOps&, PortHandle)> failsAsExpected;
};

class AfterHangUpTest : public HangUpTest, public ::testing::WithParamInterface<AfterHangUpCase> {};

TEST_P(AfterHangUpTest, OperationFailsPromptly) {
    pty.CloseMaster();
    const auto start = Clock::now();
    EXPECT_TRUE(GetParam().failsAsExpected(port, handle));
    EXPECT_LT(Clock::now() - start, 10s);
}

INSTANTIATE_TEST_SUITE_P(
    Operations, AfterHangUpTest,
    ::testing::Values(AfterHangUpCase{"ReadByte",
                                      [](TermiosPortOps& port, PortHandle h) {
                                          std::uint8_t b = 0;
                                          PortResult result = 0xEE;
                                          port.ReadByte(h, b, result);
                                          return result == port_result::CallFailed;
                                      }},
                      AfterHangUpCase{"WriteByte",
                                      [](TermiosPortOps& port, PortHandle h) {
                                          PortResult result = 0xEE;
                                          port.WriteByte(h, 0xAA, result);
                                          return result == port_result::CallFailed;
                                      }},
                      AfterHangUpCase{"SendAhead",
                                      [](TermiosPortOps& port, PortHandle h) {
                                          return !port.SendAhead(h, 0x00);
                                      }},
                      AfterHangUpCase{"WriteBlockThenWriteByte",
                                      [](TermiosPortOps& port, PortHandle h) {
                                          const std::uint8_t request[] = {0xAA, 0x09, 0x00, 0x00};
                                          // What WriteBlock makes of the dead line is not judged
                                          // here; the case asks only that the byte write after it
                                          // reports the failure.
                                          port.WriteBlock(h, request, sizeof request);
                                          PortResult result = 0xEE;
                                          port.WriteByte(h, 0x01, result);
                                          return result == port_result::CallFailed;
                                      }}),
    test::NameByWhat());

}  // namespace
}  // namespace varnok::posix
