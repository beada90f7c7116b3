// What the simulated instrument answers to each request, byte for byte.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "MeterTestSupport.h"
#include "device/Crc.h"
#include "sim/FlowMeter.h"

namespace varnok::sim {
namespace {

using test::Bytes;
using test::MeterDriver;

// Feeds request bytes to a simulated meter through a MeterDriver and compares what comes back with
// an expected byte sequence. In each test the meter configuration is settled first, the meter is
// built from it, and the driver is then put on that meter, so a test needs no real line or clock.
// The first table states replies as literal bytes. The second derives its expectations from the
// meter's own undisturbed replies and so leans on the first for their correctness. The remaining
// tests look at state the meter keeps between requests: its exchange records, byte log,
// half-received request, hang-up and flooding.
struct ReplyCase {
    // Becomes part of the test's name, so it must be unique within the table and hold nothing but
    // letters, digits and underscores.
    std::string name;
    // May be null, which leaves the default configuration as it is.
    std::function<void(MeterConfig&)> configure;
    Bytes request;
    // Empty means the meter must stay silent.
    Bytes expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ReplyCase. Without it a failure would show the parameter as raw object bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

class MeterReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(MeterReply, AnswersExactly) {
    MeterConfig config;
    // Calling an empty std::function throws std::bad_function_call, so cases that pass nullptr
    // have to be skipped here.
    if (GetParam().configure) GetParam().configure(config);
    FlowMeter meter(config);
    MeterDriver line(meter);
    // Compares whole vectors, so a missing, surplus or reordered byte fails as much as a wrong
    // one.
    EXPECT_EQ(line.Send(GetParam().request), GetParam().expected);
}

// Check codes of the expected replies were worked out independently of the
// program's check code routine.
INSTANTIATE_TEST_SUITE_P(Requests, MeterReply,
                         ::testing::Values(ReplyCase{"IdentifyAfterSendAheadZero",
                                                     nullptr,
                                                     {0x00, 0xAA, 0x01},
                                                     {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4,
                                                      0xBC}},
                                           ReplyCase{
                                               "IdentifyWithoutZero",
                                               nullptr,
                                               {0xAA, 0x01},
                                               {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC}},
                                           ReplyCase{
                                               "StrayZerosAreIgnored",
                                               nullptr,
                                               {0x00, 0x00, 0x00, 0xAA, 0x01},
                                               {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC}},
                                           ReplyCase{
                                               "ResyncsAfterRepeatedFirstByte",
                                               nullptr,
                                               {0xAA, 0xAA, 0x01},
                                               {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC}},
                                           ReplyCase{
                                               "ResyncsAfterBrokenNetworkRequest",
                                               nullptr,
                                               {0x01, 0x65, 0xAA, 0x01},
                                               {0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC}},
                                           ReplyCase{
                                               "NetworkIdentify",
                                               [](MeterConfig& c) { c.answersNetwork = true; },
                                               {0x00, 0x01, 0x65, 0xC0, 0x0B},
                                               {0x01, 0x65, 0x06, 0x07, 0x29, 0x39, 0x30, 0x31,
                                                0x32, 0x63, 0xD0}},
                                           ReplyCase{"NetworkIdentifyOfParameterMeter",
                                                     [](MeterConfig& c) {
                                                         // Type and version are the first two bytes of the
                                                         // identification data: 5 and 40 show up as 05 28 in
                                                         // the expected reply, where the default meter gives
                                                         // 07 29.
                                                         c.type = 5;
                                                         c.version = 40;
                                                         c.answersPointToPoint = false;
                                                         // Network requests have to be switched on; a meter
                                                         // with default settings leaves this same request
                                                         // unanswered.
                                                         c.answersNetwork = true;
                                                     },
                                                     {0x00, 0x01, 0x65, 0xC0, 0x0B},
                                                     {0x01, 0x65, 0x06, 0x05, 0x28, 0x39, 0x30,
                                                      0x31, 0x32, 0x5F, 0xF2}},
                                           ReplyCase{"StateRequest",
                                                     [](MeterConfig& c) { c.scale = 2; },
                                                     {0xAA, 0x03},
                                                     {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                      0x08, 0x02, 0x4F, 0x75}},
                                           ReplyCase{"FlaggedStateRequest",
                                                     [](MeterConfig& c) {
                                                         // These eight bytes open the state reply in the
                                                         // order given here.
                                                         c.stateHead = {0x10, 0x20, 0x30, 0x40,
                                                                        0x50, 0x60, 0x70, 0x80};
                                                         // The scale follows as the ninth byte, 03, and two
                                                         // check code bytes bring the reply to 11 bytes.
                                                         c.scale = 3;
                                                     },
                                                     {0xAA, 0x43},
                                                     {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70,
                                                      0x80, 0x03, 0x05, 0xFD}},
                                           ReplyCase{
                                               "PointToPointStart", nullptr, {0xAA, 0x09}, {0x55}},
                                           ReplyCase{"NetworkStartOfParameterMeter",
                                                     [](MeterConfig& c) {
                                                         // The type decides whether a network start is
                                                         // accepted: TableMeterIgnoresNetworkStart sends the
                                                         // same four bytes to a meter of the default type and
                                                         // gets nothing, although network requests are
                                                         // switched on there too.
                                                         c.type = 5;
                                                         c.version = 40;
                                                         c.answersPointToPoint = false;
                                                         c.answersNetwork = true;
                                                     },
                                                     {0x01, 0x6D, 0xC1, 0xCD},
                                                     {0x55}},
                                           ReplyCase{"PointToPointMeterIgnoresNetworkIdentify",
                                                     nullptr,
                                                     {0x00, 0x01, 0x65, 0xC0, 0x0B},
                                                     {}},
                                           ReplyCase{"NetworkMeterIgnoresPointToPointIdentify",
                                                     [](MeterConfig& c) {
                                                         // The two ways of addressing are separate switches.
                                                         // With this one off, the point-to-point identify
                                                         // goes unanswered even though the meter listens to
                                                         // network requests.
                                                         c.answersPointToPoint = false;
                                                         c.answersNetwork = true;
                                                     },
                                                     {0x00, 0xAA, 0x01},
                                                     {}},
                                           ReplyCase{"NetworkMeterIgnoresStateRequest",
                                                     [](MeterConfig& c) {
                                                         // The same switch covers the state request, not just
                                                         // the identify.
                                                         c.answersPointToPoint = false;
                                                         c.answersNetwork = true;
                                                     },
                                                     {0xAA, 0x03},
                                                     {}},
                                           ReplyCase{
                                               "TableMeterIgnoresNetworkStart",
                                               [](MeterConfig& c) { c.answersNetwork = true; },
                                               {0x01, 0x6D, 0xC1, 0xCD},
                                               {}},
                                           ReplyCase{"MeterWithoutDataIgnoresStart",
                                                     [](MeterConfig& c) { c.type = 3; },
                                                     {0xAA, 0x09},
                                                     {}},
                                           ReplyCase{
                                               "NetworkIdentifyWithWrongCheckCodeIsIgnored",
                                               [](MeterConfig& c) { c.answersNetwork = true; },
                                               {0x01, 0x65, 0x0B, 0xC0},
                                               {}},
                                           ReplyCase{"UnknownRequestIsIgnored",
                                                     nullptr,
                                                     {0xAA, 0x05},
                                                     {}}),
                         [](const ::testing::TestParamInfo<ReplyCase>& testCase) {
                             return testCase.param.name;
                         });

// --- faults on the replies ---

struct FaultCase {
    std::string name;
    // Must be set in every case, because the test calls it without checking for null.
    std::function<void(MeterConfig&)> configure;
    // May hold several requests back to back, which shows how a fault on one affects the next.
    Bytes request;
    std::function<Bytes(const FlowMeter&)> expected;  // built from the meter's clean reply
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class MeterFault : public ::testing::TestWithParam<FaultCase> {};

// Spoils the check code and leaves the data intact, since the last two bytes of a reply are its
// check code. The default identification ending C4 BC becomes one ending 3B BC. The reply must
// have at least two bytes.
Bytes InvertSecondLast(Bytes b) {
    // XOR with FF flips all eight bits, so the result differs from the original whatever the byte
    // was.
    b[b.size() - 2] ^= 0xFF;
    return b;
}

// Keeps the leading n bytes. n must not exceed the length, because resize would then pad with
// zeros instead of cutting.
Bytes FirstN(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

TEST_P(MeterFault, SpoilsTheReply) {
    MeterConfig config;
    GetParam().configure(config);
    FlowMeter meter(config);
    MeterDriver line(meter);
    // The two arguments may be evaluated in either order, so expected has to give the same bytes
    // before and after the request is sent. The reply methods it calls return the undisturbed
    // reply even while a fault is configured.
    EXPECT_EQ(line.Send(GetParam().request), GetParam().expected(meter));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, MeterFault,
    ::testing::Values(
        FaultCase{"BadIdentificationCode",
                  [](MeterConfig& c) { c.badCrcOn = Reply::Identification; },
                  {0x00, 0xAA, 0x01},
                  [](const FlowMeter& m) { return InvertSecondLast(m.IdentificationReply()); }},
        FaultCase{"BadNetworkIdentificationCode",
                  [](MeterConfig& c) {
                      // Without this the request 01 65 would go unanswered and there would be no
                      // check code to spoil.
                      c.answersNetwork = true;
                      // Reply::Identification stands for the network form of the identification as
                      // well as the point-to-point one, so one setting spoils both.
                      c.badCrcOn = Reply::Identification;
                  },
                  {0x01, 0x65, 0xC0, 0x0B},
                  [](const FlowMeter& m) { return InvertSecondLast(m.NetworkReply()); }},
        FaultCase{"BadStateCode",
                  [](MeterConfig& c) { c.badCrcOn = Reply::State; },
                  {0xAA, 0x03},
                  [](const FlowMeter& m) { return InvertSecondLast(m.StateReply()); }},
        FaultCase{"BadStateCodeLeavesIdentificationAlone",
                  [](MeterConfig& c) { c.badCrcOn = Reply::State; },
                  {0xAA, 0x01},
                  [](const FlowMeter& m) { return m.IdentificationReply(); }},
        FaultCase{"IdentificationCutAfterThree",
                  [](MeterConfig& c) {
                      c.cutShortOn = Reply::Identification;
                      // Counts the bytes that still go out: of the default reply, 07 29 39 is sent
                      // and the other five are dropped.
                      c.cutShortAfter = 3;
                  },
                  {0xAA, 0x01},
                  [](const FlowMeter& m) { return FirstN(m.IdentificationReply(), 3); }},
        FaultCase{"StateCutAfterTen",
                  [](MeterConfig& c) {
                      c.cutShortOn = Reply::State;
                      // A state reply has 11 bytes, so this loses just the last one, the second
                      // half of the check code.
                      c.cutShortAfter = 10;
                  },
                  {0xAA, 0x03},
                  [](const FlowMeter& m) { return FirstN(m.StateReply(), 10); }},
        FaultCase{"StartReplyCut",
                  [](MeterConfig& c) {
                      c.cutShortOn = Reply::Start;
                      // Zero is a real limit and not a way to say "no cut": the one-byte start
                      // reply is suppressed altogether.
                      c.cutShortAfter = 0;
                  },
                  {0xAA, 0x09},
                  [](const FlowMeter&) { return Bytes{}; }},
        FaultCase{"StartReplyNotReady",
                  [](MeterConfig& c) { c.startReply = 0x3F; },
                  {0xAA, 0x09},
                  [](const FlowMeter&) { return Bytes{0x3F}; }},
        FaultCase{"SilentIdentify",
                  [](MeterConfig& c) { c.silent = true; },
                  {0x00, 0xAA, 0x01},
                  [](const FlowMeter&) { return Bytes{}; }},
        FaultCase{"SilentState",
                  [](MeterConfig& c) { c.silent = true; },
                  {0xAA, 0x03},
                  [](const FlowMeter&) { return Bytes{}; }},
        FaultCase{"SilentStart",
                  [](MeterConfig& c) { c.silent = true; },
                  {0xAA, 0x09},
                  [](const FlowMeter&) { return Bytes{}; }},
        FaultCase{"ExtraBytesAfterState",
                  [](MeterConfig& c) {
                      c.extraOn = Reply::State;
                      // Sent after the complete reply, check code included, which makes 11 + 2 =
                      // 13 bytes. The values equal the answers to a start request and to a good
                      // table.
                      c.extraBytes = {0x55, 0x30};
                  },
                  {0xAA, 0x03},
                  [](const FlowMeter& m) {
                      Bytes b = m.StateReply();
                      b.insert(b.end(), {0x55, 0x30});
                      return b;
                  }},
        FaultCase{"VanishesInsideIdentification",
                  [](MeterConfig& c) {
                      c.vanishOn = Reply::Identification;
                      // The request is sent twice, yet three bytes are expected in total: the
                      // meter is gone after the third byte and the second identify finds nobody
                      // there.
                      c.vanishAfter = 3;
                  },
                  {0xAA, 0x01, 0xAA, 0x01},
                  [](const FlowMeter& m) { return FirstN(m.IdentificationReply(), 3); }},
        FaultCase{"AnswerOverriddenForOneRequestOnly",
                  [](MeterConfig& c) {
                      c.answersNetwork = true;
                      // The override is sent exactly as given, with no check code added. It is
                      // keyed by the kind of request, so the point-to-point identify that follows
                      // still gets its normal reply.
                      c.answerOverride[Exchange::NetworkIdentify] = {0x01, 0x02};
                  },
                  {0x01, 0x65, 0xC0, 0x0B, 0xAA, 0x01},
                  [](const FlowMeter& m) {
                      Bytes b{0x01, 0x02};
                      // Held in a variable because begin() and end() below must come from the same
                      // vector, which two separate calls might not provide.
                      const Bytes id = m.IdentificationReply();
                      b.insert(b.end(), id.begin(), id.end());
                      return b;
                  }}),
    [](const ::testing::TestParamInfo<FaultCase>& testCase) { return testCase.param.name; });

// Checks the spoiled code by recomputing it from the received data, so it does not depend on which
// byte the meter chose to alter.
TEST(MeterFaultCodes, BadCheckCodeNoLongerMatchesTheReply) {
    MeterConfig config;
    config.badCrcOn = Reply::Identification;
    FlowMeter meter(config);
    MeterDriver line(meter);
    const Bytes reply = line.Send({0xAA, 0x01});
    // Stops the test here if the length is wrong, since the lines below index up to reply[7].
    ASSERT_EQ(reply.size(), 8u);
    // The code covers the six data bytes and leaves out its own two.
    const std::uint16_t code = CrcOf(reply.data(), 6);
    // The low byte comes first on the line. One differing half is enough for a receiver to reject
    // the reply, so the test does not demand that both differ.
    EXPECT_FALSE(reply[6] == LowByte(code) && reply[7] == HighByte(code));
}

TEST(MeterSilence, SilentMeterStillRecordsWhatItHeard) {
    MeterConfig config;
    config.silent = true;
    FlowMeter meter(config);
    MeterDriver line(meter);
    line.Send({0x00, 0xAA, 0x01, 0xAA, 0x09});
    // Every byte heard is kept, including the leading zero that belongs to no request.
    EXPECT_EQ(meter.Received(), (Bytes{0x00, 0xAA, 0x01, 0xAA, 0x09}));
    // The zero produces no exchange, so five bytes give two entries.
    EXPECT_EQ(meter.ExchangeKinds(), (std::vector<Exchange>{Exchange::Identify, Exchange::Start}));
    for (const ExchangeRecord& r : meter.Exchanges()) EXPECT_FALSE(r.answered);
    // An unanswered start must not move the meter on to expecting data, because the sender was
    // never told to begin.
    EXPECT_FALSE(meter.InDataPhase());
}

TEST(MeterRequests, RecordsExchangesInOrderWithTheirOutcome) {
    FlowMeter meter;
    MeterDriver line(meter);
    line.Send({0x00, 0x01, 0x65, 0xC0, 0x0B});  // not answered: point-to-point only
    line.Send({0x00, 0xAA, 0x01});
    line.Send({0xAA, 0x43});
    line.Send({0xAA, 0x09});
    const auto& records = meter.Exchanges();
    // An ignored request still counts as an exchange, hence four and not three. The assertion also
    // guards the indexing below.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(meter.ExchangeKinds(),
              (std::vector<Exchange>{Exchange::NetworkIdentify, Exchange::Identify,
                                     Exchange::StateFlagged, Exchange::Start}));
    EXPECT_FALSE(records[0].answered);
    EXPECT_TRUE(records[1].answered);
    EXPECT_LT(records[0].timeUs, records[1].timeUs);
    // The driver's clock stands at the arrival of the last byte once Send returns, so the exchange
    // completed by that byte carries the same time.
    EXPECT_EQ(records[3].timeUs, line.Now());
}

TEST(MeterLog, KeepsEveryByteWithDirectionAndTime) {
    FlowMeter meter;
    MeterDriver line(meter);
    line.Send({0x00, 0xAA, 0x01});
    const auto& log = meter.Log();
    // Three request bytes and the eight of the identification reply share one log, in the order
    // they crossed the line.
    ASSERT_EQ(log.size(), 3u + 8u);
    EXPECT_EQ(log[0].dir, Direction::In);
    EXPECT_EQ(log[2].byte, 0x01);
    EXPECT_EQ(log[3].dir, Direction::Out);
    EXPECT_EQ(log[3].timeUs, log[2].timeUs);  // answered as the request completed
    // Time advances between incoming bytes, so the first is stamped earlier than the third.
    EXPECT_LT(log[0].timeUs, log[2].timeUs);
    EXPECT_EQ(meter.Sent(), meter.IdentificationReply());

    // Clears the byte log and the exchange records together.
    meter.ClearRecords();
    EXPECT_TRUE(meter.Log().empty());
    EXPECT_TRUE(meter.Exchanges().empty());
}

TEST(MeterLineReset, ForgetsHalfReceivedRequest) {
    FlowMeter meter;
    MeterDriver line(meter);
    line.Send({0xAA});
    meter.LineReset();
    // 01 is the second half of AA 01. Silence here shows that the AA before the reset was dropped.
    EXPECT_TRUE(line.Send({0x01}).empty());
    // The stray 01 is also how a network request begins, so this checks that the meter finds its
    // way back to a proper request afterwards.
    EXPECT_EQ(line.Send({0xAA, 0x01}), meter.IdentificationReply());
}

TEST(MeterVanish, IsGoneAfterThePartOfTheReplyItSent) {
    MeterConfig config;
    config.vanishOn = Reply::State;
    config.vanishAfter = 4;
    FlowMeter meter(config);
    MeterDriver line(meter);
    // The fault is tied to the state reply, so an identify before it is answered in full and the
    // meter stays on the line.
    EXPECT_EQ(line.Send({0xAA, 0x01}), meter.IdentificationReply());
    EXPECT_FALSE(meter.HungUp());
    // Four of the 11 bytes get out before the meter leaves.
    EXPECT_EQ(line.Send({0xAA, 0x03}).size(), 4u);
    EXPECT_TRUE(meter.HungUp());
    EXPECT_TRUE(line.Send({0xAA, 0x01}).empty());
}

struct FloodCase {
    const char* name;
    // Has three kinds of value: nullopt for no flooding at all, Reply::None for flooding from
    // construction on, and any other reply for flooding once that reply has been sent.
    std::optional<Reply> after;
    Bytes trigger;       // what the program sends before the flood is asked about
    bool floodingAfter;  // flooding once the trigger has been answered
};

class MeterFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(MeterFlood, StartsWhenItsReplyHasGoneOut) {
    MeterConfig config;
    config.floodAfter = GetParam().after;
    FlowMeter meter(config);
    MeterDriver line(meter);
    // An empty optional compares unequal to Reply::None, so the Never case is not mistaken for one
    // that floods from the start.
    const bool fromTheStart = GetParam().after == Reply::None;
    // Checked before any byte is sent, so a meter that floods too early is caught even where
    // flooding is expected later.
    EXPECT_EQ(meter.Flooding(), fromTheStart);
    line.Send(GetParam().trigger);
    EXPECT_EQ(meter.Flooding(), GetParam().floodingAfter);
}

// The two state cases differ only in the trailing AA 03 of the trigger. Together they show that it
// is the state reply, and not just any reply, that sets off the flood.
INSTANTIATE_TEST_SUITE_P(
    Triggers, MeterFlood,
    ::testing::Values(FloodCase{"Never", std::nullopt, {0xAA, 0x01, 0xAA, 0x03}, false},
                      FloodCase{"FromTheStart", Reply::None, {}, true},
                      FloodCase{"AfterIdentification", Reply::Identification, {0xAA, 0x01}, true},
                      FloodCase{"NotBeforeTheStateReply", Reply::State, {0xAA, 0x01}, false},
                      FloodCase{
                          "AfterTheStateReply", Reply::State, {0xAA, 0x01, 0xAA, 0x03}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace varnok::sim
