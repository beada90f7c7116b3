/*
 * Runs the whole port scan, Connection, against simulated ports and checks the link record, the
 * painted status texts and the bytes on the line. The fixture holds one line, one scripted window
 * and one link; a test arranges ports and meters first, calls Run once and then inspects what is
 * left. SimLine also supplies the time, so time-outs can be measured. The last test replaces the
 * line with a port that gives fixed replies, for bytes the simulated meter would not send.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "device/Discovery.h"
#include "sim/FlowMeter.h"
#include "sim/SimLine.h"
#include "support/ScriptedUi.h"

namespace varnok {
namespace {

using sim::FlowMeter;
using sim::MeterConfig;
using sim::PortState;
using sim::SimLine;
using test::Painted;
using test::ScriptedUi;

// The line carries one byte more than TxLen counts: a 00 goes out ahead of each request. The
// second probe ends with its check code 0x0BC0, low byte first.
const std::vector<std::uint8_t> kProbe1OnLine = {0x00, 0xAA, 0x01};
const std::vector<std::uint8_t> kProbe2OnLine = {0x00, 0x01, 0x65, 0xC0, 0x0B};

// Both ends are included; the list is empty when from is greater than to.
std::vector<int> Range(int from, int to) {
    std::vector<int> v;
    for (int p = from; p <= to; ++p) v.push_back(p);
    return v;
}

class Discovery : public ::testing::Test {
protected:
    void Run() { Connection(link, line, ui); }
    // An instrument that was found but cannot be used must leave the port closed and loading
    // disabled, just as if nothing had been found.
    void ExpectTurnedAway(const char* text) {
        EXPECT_FALSE(link.Connected);
        EXPECT_FALSE(link.PortOpen);
        EXPECT_FALSE(line.IsAnyPortOpen());
        EXPECT_FALSE(ui.loadEnabled);
        // Only the red text is ever painted after the waiting text.
        EXPECT_EQ(ui.painted, (std::vector<Painted>{{kTextWait, StatusColour::Navy},
                                                    {text, StatusColour::Red}}));
    }

    SimLine line;
    ScriptedUi ui;
    DeviceLink link;
};

TEST_F(Discovery, FindsAnInstrumentByTheFirstProbeOnALaterPort) {
    line.SetPort(1, PortState::Missing);
    line.SetPort(2, PortState::Busy);
    line.SetPort(3, PortState::NotTerminal);
    line.SetPort(4, PortState::Silent);
    FlowMeter meter;  // type 7 version 41, serial 39 30 31 32
    line.Attach(5, meter);

    Run();

    EXPECT_TRUE(link.Connected);
    EXPECT_TRUE(link.PortOpen);
    EXPECT_EQ(line.OpenPortNo(), 5);
    // Failed openings are listed too, so this shows that ports 1 to 4 were passed over and that
    // the scan went no further than 5.
    EXPECT_EQ(line.OpenPorts(), Range(1, 5));
    EXPECT_EQ(link.ProbeNo, 1);
    EXPECT_EQ(link.TxLen, 2);
    EXPECT_EQ(link.TxBuf[0], 0xAA);
    EXPECT_EQ(link.DevType, 7);
    EXPECT_EQ(link.DevVersion, 41);
    EXPECT_TRUE(link.SerialKnown);
    EXPECT_EQ(link.DevSerial, 9012);
    EXPECT_TRUE(link.TableCapable);
    EXPECT_TRUE(ui.loadEnabled);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.painted, (std::vector<Painted>{{kTextWait, StatusColour::Navy},
                                                {kTextConnected, StatusColour::Navy}}));
    EXPECT_TRUE(ui.busyAtRepaint.front());  // the hourglass shows during the scan
    EXPECT_EQ(meter.Received(), kProbe1OnLine);
    EXPECT_EQ(line.ReadTimeoutMs(), kLinkReadTimeoutMs);
    EXPECT_TRUE(line.Violations().empty());
}

TEST_F(Discovery, TriesTheFirstProbeOnEveryPortBeforeTheSecond) {
    MeterConfig config;
    config.type = 5;
    config.version = 35;
    config.answersPointToPoint = false;
    config.answersNetwork = true;
    FlowMeter meter(config);
    line.Attach(3, meter);

    Run();

    // Sixteen openings with the first probe, then three with the second, which finds the meter on
    // port 3: nineteen in all.
    std::vector<int> expected = Range(1, 16);
    for (int p : Range(1, 3)) expected.push_back(p);
    EXPECT_EQ(line.OpenPorts(), expected);
    EXPECT_TRUE(link.Connected);
    EXPECT_EQ(link.ProbeNo, 2);
    EXPECT_EQ(link.TxLen, 4);
    EXPECT_EQ(link.TxBuf[0], 0x01);
    EXPECT_EQ(link.DevType, 5);
    EXPECT_TRUE(link.ParamCapable);
    // The meter heard the first probe as well, though it is set not to answer it.
    std::vector<std::uint8_t> onLine = kProbe1OnLine;
    onLine.insert(onLine.end(), kProbe2OnLine.begin(), kProbe2OnLine.end());
    EXPECT_EQ(meter.Received(), onLine);
    EXPECT_TRUE(ui.loadEnabled);
}

TEST_F(Discovery, StopsAtTheFirstInstrument) {
    FlowMeter first, second;
    line.Attach(2, first);
    line.Attach(6, second);
    Run();
    EXPECT_EQ(line.OpenPortNo(), 2);
    // The scan ended on port 2, so not one byte reached the meter on port 6.
    EXPECT_TRUE(second.Received().empty());
}

TEST_F(Discovery, ReportsNothingFoundAfterAllPorts) {
    for (int p : Range(1, 16)) line.SetPort(p, PortState::Silent);
    Run();
    EXPECT_FALSE(link.Connected);
    EXPECT_FALSE(link.PortOpen);
    // One past the second and last probe: the mark of a scan that ran out.
    EXPECT_EQ(link.ProbeNo, 3);
    EXPECT_FALSE(line.IsAnyPortOpen());
    // Sixteen ports, each opened once for each of the two probes.
    EXPECT_EQ(line.OpenPorts().size(), 32u);
    EXPECT_FALSE(ui.loadEnabled);
    EXPECT_FALSE(ui.busy);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));
    // Each silent port costs one read time-out of a second, not three.
    EXPECT_GE(line.NowUs(), 32u * 1'000'000u);
    // The 32 time-outs take 32 seconds, which leaves under 2 seconds, or 62.5 ms for each opening,
    // for everything else. Three time-outs on each would take 96 seconds.
    EXPECT_LT(line.NowUs(), 34u * 1'000'000u);
}

struct FaultCase {
    const char* name;
    void (*configure)(MeterConfig&);
};

// Discovery is already a gtest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class FaultyReply : public Discovery, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(FaultyReply, IsNotAnInstrument) {
    MeterConfig config;
    GetParam().configure(config);
    FlowMeter meter(config);
    line.Attach(1, meter);
    Run();
    EXPECT_FALSE(link.Connected);
    EXPECT_FALSE(line.IsAnyPortOpen());
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));
    // The port was probed with both probes and let go each time.
    EXPECT_EQ(line.EventsOf(sim::LineEventKind::Close).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyReply,
    ::testing::Values(FaultCase{"WrongCheckCode",
                                [](MeterConfig& c) { c.badCrcOn = sim::Reply::Identification; }},
                      FaultCase{"CutShort",
                                [](MeterConfig& c) {
                                    c.cutShortOn = sim::Reply::Identification;
                                    // One less than the eight bytes of a whole point-to-point
                                    // reply, so the cut falls inside the check code.
                                    c.cutShortAfter = 7;
                                }},
                      FaultCase{"Silent", [](MeterConfig& c) { c.silent = true; }}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Version 101 is the last one below the limit for type 0. The reply itself is sound, so the meter
// is identified first and refused afterwards.
TEST_F(Discovery, TurnsAwayAnInstrumentItCannotLoad) {
    MeterConfig config;
    config.type = 0;
    config.version = 101;
    FlowMeter meter(config);
    line.Attach(4, meter);
    Run();
    ExpectTurnedAway(kTextNotSupported);
    EXPECT_EQ(link.DevType, 0);  // what was learnt stays in the record
    EXPECT_EQ(link.DevVersion, 101);
}

TEST_F(Discovery, AcceptsTheFirstParameterVersion) {
    MeterConfig config;
    config.type = 0;
    config.version = 102;
    FlowMeter meter(config);
    line.Attach(4, meter);
    Run();
    EXPECT_TRUE(link.Connected);
    EXPECT_TRUE(link.ParamCapable);
    EXPECT_TRUE(ui.loadEnabled);
}

// The network probe is enough for a parameter instrument, as the type 5 test shows, but a table
// instrument must answer the first probe. This one is identified and still refused, with a text of
// its own.
TEST_F(Discovery, TurnsAwayATableInstrumentFoundByTheNetworkProbe) {
    MeterConfig config;  // type 7
    config.answersPointToPoint = false;
    config.answersNetwork = true;
    FlowMeter meter(config);
    line.Attach(1, meter);
    Run();
    ExpectTurnedAway(kTextNeedPointToPoint);
    EXPECT_EQ(link.ProbeNo, 2);
}

// Port 1 replies to any request with fixed bytes, to try replies the
// simulated instrument would never build; every other port is missing.
class CannedReplyPort : public PortOps {
public:
    explicit CannedReplyPort(std::vector<std::uint8_t> reply) : reply_(std::move(reply)) {}
    void OpenPort(int portNo, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t,
                  PortResult& result, PortHandle& handle) override {
        result = portNo == 1 ? port_result::Ok : port_result::NoSuchPort;
        handle = portNo == 1 ? 1 : InvalidPortHandle;
    }
    bool SetReadTimeout(PortHandle, std::uint32_t) override { return true; }
    // An empty queue reports NothingMoved at once and leaves b untouched, so a short reply costs
    // no waiting.
    void ReadByte(PortHandle, std::uint8_t& b, PortResult& result) override {
        result = pending_.empty() ? port_result::NothingMoved : port_result::Ok;
        if (pending_.empty()) return;
        b = pending_.front();
        pending_.pop_front();
    }
    void WriteByte(PortHandle, std::uint8_t, PortResult& result) override {
        result = port_result::Ok;
    }
    // A purge drops a reply already queued, so the valid case passes only if the scan purges
    // before it sends the request.
    void PurgeRx(PortHandle) override { pending_.clear(); }
    bool SendAhead(PortHandle, std::uint8_t) override { return true; }
    // The request is not looked at: any block queues the full reply again, so both probes get the
    // same bytes. Bytes sent by WriteByte or SendAhead queue nothing.
    void WriteBlock(PortHandle, const std::uint8_t*, std::size_t) override {
        pending_.assign(reply_.begin(), reply_.end());
    }
    void ClosePort(PortHandle) override {}

private:
    std::vector<std::uint8_t> reply_;
    std::deque<std::uint8_t> pending_;
};

TEST(DiscoveryReply, AcceptsAValidReplyAndRejectsSwappedCodeBytes) {
    // Type 7, version 0x29 = 41, serial 9012, then the code 0xBCC4 as C4 BC. Swapped, the same
    // bytes read as 0xC4BC and must be refused.
    const std::vector<std::uint8_t> good = {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC};
    std::vector<std::uint8_t> swapped = good;
    std::swap(swapped[6], swapped[7]);
    for (const auto& [reply, valid] : {std::pair{good, true}, std::pair{swapped, false}}) {
        // A new port, window and link for each reply, so the accepted one cannot colour the result
        // of the other.
        CannedReplyPort port(reply);
        ScriptedUi ui;
        DeviceLink link;
        Connection(link, port, ui);
        EXPECT_EQ(link.Connected, valid);
        if (valid) {
            EXPECT_EQ(link.DevSerial, 9012);
            EXPECT_TRUE(ui.loadEnabled);
        }
    }
}

}  // namespace
}  // namespace varnok
