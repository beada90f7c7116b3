// The simulated line: what opening each kind of port gives, virtual time,
// the meter's answers through the port operations, and the recorded trace.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sim/SimLine.h"

namespace varnok::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Common ground for the tests below: one simulated line, one meter with default settings, and
// short forms of the port calls. Tests choose what sits behind a port with SetPort or Attach
// before they open it, then look at results, the virtual clock and the recorded events.
class SimLineTest : public ::testing::Test {
protected:
    // Result and handle start from values that no case expects, so an OpenPort that left the
    // result unset would be noticed. Port settings are the line's own constants, which keeps this
    // call from counting as a violation of them.
    PortHandle Open(int portNo, PortResult* resultOut = nullptr) {
        PortResult result = 0xFF;
        PortHandle handle = 12345;
        line.OpenPort(portNo, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
        if (resultOut != nullptr) *resultOut = result;
        return handle;
    }
    // Reads until n bytes have come or a read gives anything but Ok. A shorter result therefore
    // means a time-out or a failed call, and a time-out also moves the virtual clock on by the
    // full read time-out.
    Bytes ReadUpTo(PortHandle h, std::size_t n) {
        Bytes got;
        while (got.size() < n) {
            std::uint8_t b = 0;
            PortResult r = 0;
            line.ReadByte(h, b, r);
            if (r != port_result::Ok) break;
            got.push_back(b);
        }
        return got;
    }
    // The whole request goes out in one WriteBlock, so the trace shows one event for it, not one
    // for each byte.
    void Send(PortHandle h, const Bytes& request) {
        line.WriteBlock(h, request.data(), request.size());
    }

    SimLine line;
    // Attach works on this very object, not on a copy: tests read back from it what the line
    // delivered.
    FlowMeter meter;
};

// One state of a port and the result code that opening it must give.
struct OpenCase {
    PortState state;
    PortResult expected;
};

// Joins the fixture with the parameter interface, so the cases can use Open and line like the
// plain tests.
class SimLineOpen : public SimLineTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SimLineOpen, GivesTheResultOfThePort) {
    // A port with a meter needs the meter object, so it is set up by Attach; the other states are
    // set by SetPort.
    if (GetParam().state == PortState::Meter) {
        line.Attach(5, meter);
    } else {
        line.SetPort(5, GetParam().state);
    }
    PortResult result = 0xFF;
    const PortHandle h = Open(5, &result);
    EXPECT_EQ(result, GetParam().expected);
    EXPECT_EQ(line.IsAnyPortOpen(), result == port_result::Ok);
    // The handle is invalid exactly when the open failed. Failed opens must therefore overwrite
    // the handle that Open filled in beforehand.
    EXPECT_EQ(h == InvalidPortHandle, result != port_result::Ok);
    const auto opens = line.EventsOf(LineEventKind::Open);
    // An open that fails is traced too, once, with its port and result.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].port, 5);
    EXPECT_EQ(opens[0].result, result);
    EXPECT_TRUE(line.Violations().empty());
}

// The results are written as plain numbers on purpose of this check: comparing with the
// port_result names alone would not notice if their values changed.
INSTANTIATE_TEST_SUITE_P(States, SimLineOpen,
                         ::testing::Values(OpenCase{PortState::Missing, 1},
                                           OpenCase{PortState::Busy, 7},
                                           OpenCase{PortState::NotTerminal, 2},
                                           OpenCase{PortState::Silent, 0},
                                           OpenCase{PortState::Meter, 0}),
                         [](const auto& testCase) {
                             // Turns the state into the case's name. Meter leaves the switch and
                             // takes the return below it, which also gives the function a value on
                             // every path.
                             switch (testCase.param.state) {
                                 case PortState::Missing:
                                     return std::string("Missing");
                                 case PortState::Busy:
                                     return std::string("Busy");
                                 case PortState::NotTerminal:
                                     return std::string("NotTerminal");
                                 case PortState::Silent:
                                     return std::string("Silent");
                                 case PortState::Meter:
                                     break;
                             }
                             return std::string("Meter");
                         });

TEST_F(SimLineTest, PortNumbersOutsideOneToSixteenDoNotExist) {
    PortResult r = 0;
    Open(0, &r);
    EXPECT_EQ(r, port_result::NoSuchPort);
    Open(17, &r);
    EXPECT_EQ(r, port_result::NoSuchPort);
    // OpenPorts lists the port numbers that were asked for, in order, even though neither of these
    // opens succeeded.
    EXPECT_EQ(line.OpenPorts(), (std::vector<int>{0, 17}));
    // Setting up a port that cannot exist is a mistake in the test itself, so it throws instead of
    // giving a result code.
    EXPECT_THROW(line.SetPort(17, PortState::Silent), std::out_of_range);
}

TEST_F(SimLineTest, SilentPortTimesOutInVirtualTimeOnly) {
    line.SetPort(1, PortState::Silent);
    // Real time is taken as well, to show at the end that the virtual waits were not slept
    // through.
    const auto wallStart = std::chrono::steady_clock::now();
    const PortHandle h = Open(1);
    EXPECT_EQ(line.ReadTimeoutMs(), 3000u);

    std::uint64_t t0 = line.NowUs();
    std::uint8_t b = 0;
    PortResult r = 0;
    line.ReadByte(h, b, r);
    EXPECT_EQ(r, port_result::NothingMoved);
    // The opening time-out of 3000 ms equals 3,000,000 microseconds, the unit of the virtual
    // clock.
    EXPECT_EQ(line.NowUs() - t0, 3'000'000u);

    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    for (int i = 0; i < 100; ++i) {
        // The start is taken anew in each round, so every single read must cost exactly one
        // time-out.
        t0 = line.NowUs();
        line.ReadByte(h, b, r);
        EXPECT_EQ(r, port_result::NothingMoved);
        EXPECT_EQ(line.NowUs() - t0, 1'000'000u);
    }
    // 103 virtual seconds must not be waited for; the bound is loose on purpose.
    EXPECT_LT(std::chrono::steady_clock::now() - wallStart, std::chrono::seconds(20));
}

TEST_F(SimLineTest, OpenSetsTheOpeningTimeOutAgain) {
    line.SetPort(1, PortState::Silent);
    PortHandle h = Open(1);
    // A value other than the opening 3000, so that the second open visibly has to set it back.
    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    line.ClosePort(h);
    h = Open(1);
    EXPECT_EQ(line.ReadTimeoutMs(), 3000u);
}

TEST_F(SimLineTest, MeterAnswersTheProbeByteByByte) {
    line.Attach(3, meter);
    const PortHandle h = Open(3);
    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    ASSERT_TRUE(line.SendAhead(h, 0x00));
    // Taken after the byte sent ahead, so that byte's own time does not count in the sums below.
    const std::uint64_t t0 = line.NowUs();
    Send(h, {0xAA, 0x01});
    // Writing takes time as well: two request bytes move the clock by two byte times.
    EXPECT_EQ(line.NowUs() - t0, 2 * SimLine::kByteTimeUs);
    // The whole reply is queued once the request is written, but each byte still costs its byte
    // time when read. Two bytes out and eight in make the ten byte times checked below.
    EXPECT_EQ(line.PendingRx(), 8u);
    EXPECT_EQ(ReadUpTo(h, 8), (Bytes{0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC}));
    // The eight reply bytes need their time on the line.
    EXPECT_EQ(line.NowUs() - t0, 10 * SimLine::kByteTimeUs);
    // The byte sent ahead reaches the meter like any other, in front of the request.
    EXPECT_EQ(meter.Received(), (Bytes{0x00, 0xAA, 0x01}));

    // Nothing more to read: the read waits its time-out.
    std::uint8_t b = 0;
    PortResult r = 0;
    // Measured from here, the read costs the 1000 ms set above and no byte time on top.
    const std::uint64_t t1 = line.NowUs();
    line.ReadByte(h, b, r);
    EXPECT_EQ(r, port_result::NothingMoved);
    EXPECT_EQ(line.NowUs() - t1, 1'000'000u);
}

TEST_F(SimLineTest, SleepMovesOnlyTheVirtualClock) {
    const std::uint64_t t0 = line.NowUs();
    line.SleepUs(50'000);
    EXPECT_EQ(line.NowUs() - t0, 50'000u);
    const auto sleeps = line.EventsOf(LineEventKind::Sleep);
    ASSERT_EQ(sleeps.size(), 1u);
    EXPECT_EQ(sleeps[0].value, 50'000u);
}

TEST_F(SimLineTest, PurgeDropsPendingAnswer) {
    line.Attach(2, meter);
    const PortHandle h = Open(2);
    Send(h, {0xAA, 0x01});
    line.PurgeRx(h);
    EXPECT_EQ(line.PendingRx(), 0u);
    // This read runs into its time-out, which shows that the purged bytes are gone and not just
    // left out of the count.
    EXPECT_TRUE(ReadUpTo(h, 1).empty());
    const auto purges = line.EventsOf(LineEventKind::PurgeRx);
    ASSERT_EQ(purges.size(), 1u);
    // The purge event keeps the bytes it dropped, here the complete reply, so a test can tell what
    // was lost.
    EXPECT_EQ(purges[0].bytes, meter.IdentificationReply());
}

TEST_F(SimLineTest, WritesFeedTheMeterAndAreTracedByKind) {
    line.Attach(2, meter);
    const PortHandle h = Open(2);
    ASSERT_TRUE(line.SendAhead(h, 0x00));
    Send(h, {0xAA, 0x09});
    // The answer 0x55 marks the start of the data phase; it is read first so that the next byte
    // written is data.
    EXPECT_EQ(ReadUpTo(h, 1), Bytes{0x55});
    PortResult r = 0xFF;
    line.WriteByte(h, 0x42, r);
    EXPECT_EQ(r, port_result::Ok);
    // Only 0x42 counts as data. The byte sent ahead and the two request bytes came before the data
    // phase.
    EXPECT_EQ(meter.DataBytesTaken(), 1u);

    std::vector<LineEventKind> writes;
    for (const LineEvent& e : line.Events()) {
        // Opens and reads are left out, so only the order of the three kinds of write is compared.
        if (e.kind == LineEventKind::SendAhead || e.kind == LineEventKind::WriteBlock ||
            e.kind == LineEventKind::WriteByte) {
            writes.push_back(e.kind);
        }
    }
    EXPECT_EQ(writes,
              (std::vector<LineEventKind>{LineEventKind::SendAhead, LineEventKind::WriteBlock,
                                          LineEventKind::WriteByte}));
    EXPECT_EQ(line.EventsOf(LineEventKind::WriteBlock)[0].bytes, (Bytes{0xAA, 0x09}));
}

TEST_F(SimLineTest, CloseResetsTheMetersLine) {
    line.Attach(4, meter);
    PortHandle h = Open(4);
    Send(h, {0xAA, 0x09});
    EXPECT_TRUE(meter.InDataPhase());
    line.ClosePort(h);
    // Closing ends the data phase the request had started. The probe sent after the second open is
    // then answered as a request.
    EXPECT_FALSE(meter.InDataPhase());
    EXPECT_FALSE(line.IsAnyPortOpen());
    h = Open(4);
    Send(h, {0xAA, 0x01});
    EXPECT_EQ(ReadUpTo(h, 8), meter.IdentificationReply());
}

TEST_F(SimLineTest, AnswersDoNotSurviveClose) {
    line.Attach(4, meter);
    PortHandle h = Open(4);
    // The answer is left unread, so there are bytes waiting when the port closes.
    Send(h, {0xAA, 0x01});
    line.ClosePort(h);
    h = Open(4);
    EXPECT_EQ(line.PendingRx(), 0u);
}

TEST_F(SimLineTest, HungUpMeterFailsAtOnceAndTakesItsPort) {
    MeterConfig config;
    // The meter goes away with its second data byte. The first two writes below are those bytes,
    // and the third is the first to find it gone.
    config.hangUpAfterDataBytes = 2;
    FlowMeter vanishing(config);
    line.Attach(6, vanishing);
    const PortHandle h = Open(6);
    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    Send(h, {0xAA, 0x09});
    EXPECT_EQ(ReadUpTo(h, 1), Bytes{0x55});
    PortResult r = 0;
    line.WriteByte(h, 1, r);
    line.WriteByte(h, 2, r);
    ASSERT_TRUE(vanishing.HungUp());
    line.WriteByte(h, 3, r);
    EXPECT_EQ(r, port_result::CallFailed);
    // SendAhead has no result code to fill in and reports the same failure by returning false.
    EXPECT_FALSE(line.SendAhead(h, 0x00));

    const std::uint64_t t0 = line.NowUs();
    std::uint8_t b = 0;
    line.ReadByte(h, b, r);
    EXPECT_EQ(r, port_result::CallFailed);
    EXPECT_EQ(line.NowUs(), t0) << "a vanished device fails without waiting";

    line.ClosePort(h);
    // After the close the port itself is missing, so the open fails as for a port that never
    // existed.
    Open(6, &r);
    EXPECT_EQ(r, port_result::NoSuchPort);
}

TEST_F(SimLineTest, AnswerSentBeforeHangUpCanStillBeRead) {
    MeterConfig config;
    // With zero the meter hangs up as soon as it has accepted the request, before any data byte.
    config.hangUpAfterDataBytes = 0;
    FlowMeter vanishing(config);
    line.Attach(6, vanishing);
    const PortHandle h = Open(6);
    Send(h, {0xAA, 0x09});
    EXPECT_TRUE(vanishing.HungUp());
    // Two bytes are asked for, but the second read fails and ends the loop, leaving the one byte
    // that was already on its way.
    EXPECT_EQ(ReadUpTo(h, 2), Bytes{0x55});
}

TEST_F(SimLineTest, FloodingMeterAlwaysHasAByteAndStillAnswersFirst) {
    MeterConfig config;
    config.floodAfter = Reply::Identification;
    config.floodByte = 0x5A;
    FlowMeter flooding(config);
    line.Attach(2, flooding);
    const PortHandle h = Open(2);
    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    Send(h, {0xAA, 0x01});
    // The proper reply must be read in full before the first flood byte shows up.
    EXPECT_EQ(ReadUpTo(h, 8), flooding.IdentificationReply());
    const std::uint64_t t0 = line.NowUs();
    EXPECT_EQ(ReadUpTo(h, 100), Bytes(100, 0x5A));
    // A single time-out would already use up the 1,000,000 microseconds, so none of the hundred
    // reads can have waited for one.
    EXPECT_LT(line.NowUs() - t0, 1'000'000u)
        << "flood bytes come a byte time apart, not a time-out";
    line.PurgeRx(h);
    EXPECT_EQ(ReadUpTo(h, 1), Bytes{0x5A}) << "a purge cannot stop a flood";
}

TEST_F(SimLineTest, SecondOpenIsAViolation) {
    line.SetPort(1, PortState::Silent);
    line.SetPort(2, PortState::Silent);
    Open(1);
    Open(2);
    // Only the second open counts, since the first found no port open. Both are still listed.
    EXPECT_EQ(line.Violations().size(), 1u);
    EXPECT_EQ(line.OpenPorts(), (std::vector<int>{1, 2}));
}

TEST_F(SimLineTest, ClosedHandleIsAViolationAndFails) {
    line.Attach(1, meter);
    const PortHandle h = Open(1);
    line.ClosePort(h);
    std::uint8_t b = 0;
    PortResult r = 0;
    line.ReadByte(h, b, r);
    EXPECT_EQ(r, port_result::CallFailed);
    line.WriteByte(h, 0xAA, r);
    EXPECT_EQ(r, port_result::CallFailed);
    EXPECT_FALSE(line.SetReadTimeout(h, 1000));
    line.ClosePort(h);
    // One each for the read, the write, the time-out and the second close. The first close was in
    // order.
    EXPECT_EQ(line.Violations().size(), 4u);
    // A write through a closed handle must not reach the meter.
    EXPECT_TRUE(meter.Received().empty());
}

TEST_F(SimLineTest, OtherLineSettingsAreAViolation) {
    line.SetPort(1, PortState::Silent);
    PortResult r = 0;
    PortHandle h = InvalidPortHandle;
    line.OpenPort(1, 9600, 8, 1, 0, r, h);  // one stop bit
    // A violation is only recorded; the open itself still succeeds.
    EXPECT_EQ(r, port_result::Ok);
    EXPECT_EQ(line.Violations().size(), 1u);
}

TEST_F(SimLineTest, TraceKeepsOpensTimeOutsAndCloses) {
    line.SetPort(1, PortState::Busy);
    line.Attach(2, meter);
    PortResult r = 0;
    // A busy port gives no usable handle, so there is nothing to close for it. This is why the
    // trace below has two opens but one close.
    Open(1, &r);
    const PortHandle h = Open(2);
    ASSERT_TRUE(line.SetReadTimeout(h, 1000));
    line.ClosePort(h);
    std::vector<LineEventKind> kinds;
    for (const LineEvent& e : line.Events()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, (std::vector<LineEventKind>{LineEventKind::Open, LineEventKind::Open,
                                                 LineEventKind::SetTimeout, LineEventKind::Close}));
    EXPECT_EQ(line.Events()[0].result, port_result::Busy);
    // The time-out event holds milliseconds, as passed in, while a sleep event holds microseconds.
    EXPECT_EQ(line.Events()[2].value, 1000u);
    EXPECT_EQ(line.Events()[3].port, 2);
}

}  // namespace
}  // namespace varnok::sim
