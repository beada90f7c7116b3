/*
 * Runs the termios port routines against a pseudo-terminal and checks what crosses it in each
 * direction. The fixture supplies port, handle and pty; a test acts on the port through the handle
 * and plays the instrument through pty. Parameterised suites put each way of writing and reading
 * through the same byte check, and others cover time-outs, purging, signals and unusable handles.
 * Elapsed time is part of several checks, since a read can give the right result and still wait
 * wrongly.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <numeric>
#include <thread>
#include <vector>

#include "OpenPortFixture.h"
#include "linux/serial/ComPort.h"
#include "support/CaseNames.h"
#include "support/LineCases.h"

namespace varnok::posix {
namespace {

using namespace std::chrono_literals;
using test::PseudoTerminal;
using Clock = std::chrono::steady_clock;

// Yields 0x00 to 0xFF in order, which includes the values a terminal in cooked mode would act on
// or change: 0x0D, 0x0A, 0x11, 0x13 and 0x7F.
std::vector<std::uint8_t> EveryByteValue() {
    std::vector<std::uint8_t> bytes(256);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
    return bytes;
}

// An open port on a pseudo-terminal whose master side plays the instrument.
class TransferTest : public test::OpenPortFixture {
protected:
    PortResult Read(std::uint8_t& b) {
        // Preset, so that a ReadByte which leaves result alone hands back 0xEE and not an
        // indeterminate value.
        PortResult result = 0xEE;
        port.ReadByte(handle, b, result);
        return result;
    }
};

// Ways the program writes to the instrument.
struct WriterCase {
    const char* what;
    std::function<bool(TermiosPortOps&, PortHandle, const std::vector<std::uint8_t>&)> write;
};

class ToInstrumentTest : public TransferTest, public ::testing::WithParamInterface<WriterCase> {};

TEST_P(ToInstrumentTest, EveryByteValueArrivesUnchanged) {
    const std::vector<std::uint8_t> bytes = EveryByteValue();
    ASSERT_TRUE(GetParam().write(port, handle, bytes));
    // Receive returns as soon as all 256 bytes are in; the 10 s are spent only when some are lost,
    // and the shorter vector then fails the comparison.
    EXPECT_EQ(pty.Receive(bytes.size(), 10s), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ToInstrumentTest,
    ::testing::Values(
        WriterCase{"WriteByte",
                   [](TermiosPortOps& port, PortHandle h, const std::vector<std::uint8_t>& bytes) {
                       for (std::uint8_t b : bytes) {
                           PortResult result = 0xEE;
                           port.WriteByte(h, b, result);
                           if (result != port_result::Ok) return false;
                       }
                       return true;
                   }},
        WriterCase{"SendAhead",
                   [](TermiosPortOps& port, PortHandle h, const std::vector<std::uint8_t>& bytes) {
                       for (std::uint8_t b : bytes) {
                           if (!port.SendAhead(h, b)) return false;
                       }
                       return true;
                   }},
        WriterCase{"WriteBlock",
                   [](TermiosPortOps& port, PortHandle h, const std::vector<std::uint8_t>& bytes) {
                       // WriteBlock reports nothing here, so true carries no verdict; lost or
                       // altered bytes show up only in what the master receives.
                       port.WriteBlock(h, bytes.data(), bytes.size());
                       return true;
                   }}),
    test::NameByWhat());

// Ways the program reads from the instrument.
struct ReaderCase {
    const char* what;
    std::function<PortResult(TermiosPortOps&, PortHandle, std::uint8_t&)> read;
};

class FromInstrumentTest : public TransferTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(FromInstrumentTest, EveryByteValueArrivesUnchanged) {
    const std::vector<std::uint8_t> bytes = EveryByteValue();
    // All 256 bytes are queued before the first read, so the reads below take them from the
    // kernel's buffer one at a time.
    ASSERT_TRUE(pty.Send(bytes));
    std::vector<std::uint8_t> received;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t b = 0;
        const PortResult result = GetParam().read(port, handle, b);
        // Stops at the first failed read, so a dead line costs one time-out and not 256.
        ASSERT_EQ(result, port_result::Ok) << "after " << i << " bytes";
        received.push_back(b);
    }
    EXPECT_EQ(received, bytes);
}

INSTANTIATE_TEST_SUITE_P(Readers, FromInstrumentTest,
                         ::testing::Values(ReaderCase{
                             "ReadByte",
                             [](TermiosPortOps& port, PortHandle h, std::uint8_t& b) {
                                 PortResult result = 0xEE;
                                 port.ReadByte(h, b, result);
                                 return result;
                             }}),
                         test::NameByWhat());

// The first-byte wait (the guests run the same cases on real drivers).
using test::SilenceCase;

class SilenceTest : public TransferTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTest, ReadGivesNothingMovedAfterTheTimeOut) {
    // A setMs of 0 means the case makes no SetReadTimeout call and measures the wait the port
    // already has.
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

INSTANTIATE_TEST_SUITE_P(TimeOuts, SilenceTest, ::testing::ValuesIn(test::kSilenceCases),
                         test::NameByWhat());

TEST_F(TransferTest, ReplyInOneBurstIsReadWithoutWaiting) {
    // With 20 s set, a single read that sat out its time-out would already break the 10 s bound
    // below.
    ASSERT_TRUE(port.SetReadTimeout(handle, 20000));
    const std::vector<std::uint8_t> reply{0x55, 0x00, 0xFF, 0x0D, 0x0A, 0x11, 0x13, 0x7F};
    ASSERT_TRUE(pty.Send(reply));

    const auto start = Clock::now();
    std::vector<std::uint8_t> received;
    for (std::size_t i = 0; i < reply.size(); ++i) {
        std::uint8_t b = 0;
        ASSERT_EQ(Read(b), port_result::Ok);
        received.push_back(b);
    }
    EXPECT_EQ(received, reply);
    // Far below the time-out: no read waited for more bytes than it returns.
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST_F(TransferTest, PurgeDropsPendingInputOnly) {
    ASSERT_TRUE(pty.Send({1, 2, 3, 4, 5}));
    // Bytes written to the master need not be readable on the slave at once. Purging before all
    // five are there would let late ones survive and be read below.
    ASSERT_TRUE(test::WaitForPendingInput(handle, 5, 5s));
    port.PurgeRx(handle);

    // Short, because this read is expected to run its full time-out.
    ASSERT_TRUE(port.SetReadTimeout(handle, 200));
    std::uint8_t b = 0;
    EXPECT_EQ(Read(b), port_result::NothingMoved);

    // Raised again, as the next byte must arrive; this shows the purge left the line able to
    // receive.
    ASSERT_TRUE(port.SetReadTimeout(handle, 5000));
    ASSERT_TRUE(pty.Send({0x42}));
    ASSERT_EQ(Read(b), port_result::Ok);
    EXPECT_EQ(b, 0x42);
}

// Does nothing, but must be installed: the default action of SIGUSR1 would end the test process.
void OnWakeSignal(int) {}

// A signal arriving while the read waits neither ends the wait nor fails it.
TEST_F(TransferTest, SignalDuringWaitDoesNotCutTheReadShort) {
    struct sigaction wake {};
    wake.sa_handler = OnWakeSignal;
    sigemptyset(&wake.sa_mask);
    wake.sa_flags = 0;  // no restart: poll sees EINTR
    struct sigaction previous {};
    ASSERT_EQ(sigaction(SIGUSR1, &wake, &previous), 0);

    ASSERT_TRUE(port.SetReadTimeout(handle, 10000));
    // Taken here, in the thread that will read. Inside the lambda pthread_self() would name the
    // instrument thread, and the signal would miss the wait.
    const pthread_t reader = pthread_self();
    // The signal comes after about 100 ms and the byte after about 300 ms, both well inside the 10
    // s time-out. A read that gave up on the signal would return before 0x3C was sent.
    std::thread instrument([&] {
        std::this_thread::sleep_for(100ms);
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(200ms);
        pty.Send({0x3C});
    });
    std::uint8_t b = 0;
    const PortResult result = Read(b);
    // Join before restoring the old action, or a late signal could meet the default one and kill
    // the process.
    instrument.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(result, port_result::Ok);
    EXPECT_EQ(b, 0x3C);
}

// A descriptor number that is not open at all.
PortHandle ClosedDescriptor() {
    // dup gives a number that was valid a moment ago; once closed it stays unused until something
    // in the process opens another descriptor.
    const int fd = dup(STDERR_FILENO);
    close(fd);
    return fd;
}

struct BadHandleCase {
    const char* what;
    PortHandle (*make)();
};

class BadHandleTest : public ::testing::TestWithParam<BadHandleCase> {};

TEST_P(BadHandleTest, EveryOperationFailsAtOnce) {
    const PortHandle handle = GetParam().make();
    TermiosPortOps port;
    const auto start = Clock::now();
    std::uint8_t b = 0;
    PortResult result = 0xEE;
    port.ReadByte(handle, b, result);
    EXPECT_EQ(result, port_result::CallFailed);
    // Reset, or the CallFailed left by ReadByte would satisfy the next check even if WriteByte set
    // nothing.
    result = 0xEE;
    port.WriteByte(handle, 0x00, result);
    EXPECT_EQ(result, port_result::CallFailed);
    EXPECT_FALSE(port.SendAhead(handle, 0x00));
    EXPECT_FALSE(port.SetReadTimeout(handle, 1000));
    // There is no result to check; the call only has to return, within the time bound below.
    port.ClosePort(handle);
    EXPECT_LT(Clock::now() - start, 2s);
}

INSTANTIATE_TEST_SUITE_P(Handles, BadHandleTest,
                         ::testing::Values(BadHandleCase{"invalid handle",
                                                         [] { return InvalidPortHandle; }},
                                           BadHandleCase{"closed descriptor", ClosedDescriptor}),
                         test::NameByWhat());

}  // namespace
}  // namespace varnok::posix
