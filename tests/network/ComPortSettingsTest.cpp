// The line settings of a network serial port: the commands sent and the
// check of every confirmation.
#include <gtest/gtest.h>

#include <vector>

#include "device/PortResult.h"
#include "network/ComPortSettings.h"
#include "network/TelnetCodec.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using network::ComPortSettings;
using Bytes = std::vector<std::uint8_t>;

// Builds settings for one fixed line, compares the command bytes they produce, and feeds them
// scripted server answers to see which sets of answers count as confirmed. The request tests go
// from For to Requests; the answer tests go from For through Take and then read Confirmed, Failure
// and Unconfirmed. A settings object gathers the answers it is given, so each answer case starts
// from a new one made here. The answer table is built from one complete list of confirmations, of
// which With and Without change a copy.
ComPortSettings LineSettings() {
    std::string why;
    auto s = ComPortSettings::For(kLineBaud, kLineByteSize, kLineStopBits, kLineParity, why);
    EXPECT_TRUE(s.has_value()) << why;
    return *s;
}

// 44 is the Telnet option number of COM-PORT-OPTION. The payload starts with the command byte, and
// the framing is added around it.
Bytes Sb(const Bytes& payload) { return network::Subnegotiation(44, payload); }

TEST(ComPortSettings, AsksForTheProgramsLine) {
    Bytes want;
    // The speed travels as four bytes, highest first: 0x00002580 is 9600. The other commands carry
    // one value byte.
    for (const Bytes& p : {Bytes{1, 0, 0, 0x25, 0x80}, Bytes{2, 8}, Bytes{3, 1}, Bytes{4, 2},
                           Bytes{5, 1}, Bytes{5, 8}, Bytes{5, 11}, Bytes{5, 0}}) {
        const Bytes sb = Sb(p);
        want.insert(want.end(), sb.begin(), sb.end());
    }
    // The whole byte stream is compared, so the order of the commands and their framing count as
    // well as their values.
    EXPECT_EQ(LineSettings().Requests(), want);
}

struct FrameCase {
    const char* name;
    std::uint32_t baud;
    std::uint8_t byteSize, stopBits, parity;
    Bytes first;  // the first four commands' values, concatenated as sent
    bool expressible;
};

// The arguments and the wire use different codes. Parity goes out one higher (0 becomes 1, 4
// becomes 5), while stop bits 0, 1 and 2 become 1, 3 and 2. In the third row 300 is 0x012C, sent
// as 0, 0, 1, 0x2C.
const FrameCase kFrameCases[] = {
    {"Line", 9600, 8, 2, 0, {1, 0, 0, 0x25, 0x80, 2, 8, 3, 1, 4, 2}, true},
    {"OddParityOneStop", 115200, 7, 0, 1, {1, 0, 1, 0xC2, 0x00, 2, 7, 3, 2, 4, 1}, true},
    {"SpaceParityOneAndAHalf", 300, 5, 1, 4, {1, 0, 0, 1, 0x2C, 2, 5, 3, 5, 4, 3}, true},
    {"NoSuchParity", 9600, 8, 2, 5, {}, false},
    {"NoSuchStopBits", 9600, 8, 3, 0, {}, false},
    {"NineDataBits", 9600, 9, 2, 0, {}, false},
    {"NoSpeed", 0, 8, 2, 0, {}, false},
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, AreExpressedOrRefused) {
    const FrameCase& c = GetParam();
    std::string why;
    const auto s = ComPortSettings::For(c.baud, c.byteSize, c.stopBits, c.parity, why);
    ASSERT_EQ(s.has_value(), c.expressible);
    // A refusal has to come with a reason. The return keeps the empty optional from being
    // dereferenced below.
    if (!s) {
        EXPECT_FALSE(why.empty());
        return;
    }
    Bytes values;
    std::vector<Bytes> payloads;
    network::TelnetDecoder decoder;
    std::vector<network::TelnetEvent> events;
    Bytes data;
    const Bytes requests = s->Requests();
    decoder.Feed(requests.data(), requests.size(), data, events);
    // Stops the test here on a wrong count, because the loop below indexes the events unchecked.
    ASSERT_EQ(events.size(), 8u);
    // Only speed, data bits, parity and stop bits vary with the case; the four flow control and
    // modem line commands are compared in AsksForTheProgramsLine.
    for (std::size_t i = 0; i < 4; ++i) {
        values.insert(values.end(), events[i].payload.begin(), events[i].payload.end());
    }
    EXPECT_EQ(values, c.first);
}

INSTANTIATE_TEST_SUITE_P(Settings, Frames, ::testing::ValuesIn(kFrameCases), NameByName());

struct AnswerCase {
    const char* name;
    std::vector<Bytes> answers;  // payloads from the server, in order
    bool confirmed;
    const char* failure;  // part of the reason; "" for none
};

// An answer carries its command's number plus 100, in the order of the requests. The last one
// answers the query {5, 0} with the flow control in force. With and Without address these by
// position, 0 to 7, and the list must stay defined above kAnswerCases, whose initialization reads
// it.
const std::vector<Bytes> kAllConfirmed{
    {101, 0, 0, 0x25, 0x80}, {102, 8}, {103, 1}, {104, 2}, {105, 1}, {105, 8}, {105, 11}, {105, 1}};

std::vector<Bytes> With(std::size_t at, Bytes answer) {
    std::vector<Bytes> v = kAllConfirmed;
    v[at] = std::move(answer);
    return v;
}

std::vector<Bytes> Without(std::initializer_list<std::size_t> gone) {
    std::vector<Bytes> v;
    for (std::size_t i = 0; i < kAllConfirmed.size(); ++i) {
        if (std::find(gone.begin(), gone.end(), i) == gone.end()) v.push_back(kAllConfirmed[i]);
    }
    return v;
}

// The same bytes mean different things by position: {105, 3} in place 4 refuses to turn flow
// control off, in place 7 it reports the flow control in force. A row that is neither confirmed
// nor given a failure is one still waiting for an answer.
const AnswerCase kAnswerCases[] = {
    {"AllAsAsked", kAllConfirmed, true, ""},
    {"ModemLinesPassedBy", Without({5, 6}), true, ""},
    {"NotificationsBetween",
     {{107, 0x30},
      {101, 0, 0, 0x25, 0x80},
      {106, 0},
      {102, 8},
      {103, 1},
      {104, 2},
      {105, 1},
      {112, 3},
      {105, 1}},
     true,
     ""},
    {"OtherSpeed", With(0, {101, 0, 0, 0x12, 0xC0}), false, "speed to 4800 instead of 9600"},
    {"OtherDataBits", With(1, {102, 7}), false, "data bits to 7 instead of 8"},
    {"OtherParity", With(2, {103, 3}), false, "parity to 3 instead of 1"},
    {"OtherStopBits", With(3, {104, 1}), false, "stop bits to 1 instead of 2"},
    {"ShortSpeed", With(0, {101, 0x25}), false, "speed"},
    {"FlowControlKept", With(4, {105, 3}), false, "flow control off"},
    {"FlowControlReportedOn", With(7, {105, 3}), false, "flow control 3"},
    {"DtrRefused", With(5, {105, 9}), false, "DTR"},
    {"RtsRefused", With(6, {105, 12}), false, "RTS"},
    {"StopBitsUnanswered", Without({3}), false, ""},
    {"LastUnanswered", Without({7}), false, ""},
    {"NothingAnswered", {}, false, ""},
};

class Confirmations : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(Confirmations, AreChecked) {
    const AnswerCase& c = GetParam();
    ComPortSettings s = LineSettings();
    // The answers after a wrong one are still fed in, so a failure has to outlast the good
    // confirmations that follow it.
    for (const Bytes& a : c.answers) s.Take(a);
    EXPECT_EQ(s.Confirmed(), c.confirmed);
    // An empty text is found in any string, so "no failure" needs an exact comparison instead of a
    // search.
    if (*c.failure == '\0') {
        EXPECT_EQ(s.Failure(), "");
    } else {
        EXPECT_NE(s.Failure().find(c.failure), std::string::npos) << s.Failure();
    }
    // Neither confirmed nor failed means something is outstanding, and it has to be named.
    if (!c.confirmed && *c.failure == '\0') {
        EXPECT_FALSE(s.Unconfirmed().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Confirmations, ::testing::ValuesIn(kAnswerCases), NameByName());

}  // namespace
}  // namespace varnok::test
