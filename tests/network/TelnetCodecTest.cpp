// The Telnet codec: 0xFF doubled on the way out, every Telnet sequence taken
// out of the data on the way in, in whatever pieces the bytes come.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/TelnetCodec.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using network::TelnetDecoder;
using network::TelnetEvent;
using Bytes = std::vector<std::uint8_t>;
using Kind = TelnetEvent::Kind;

// An option event has no payload, so the whole-struct comparison expects an empty one.
TelnetEvent Opt(std::uint8_t verb, std::uint8_t option) { return {Kind::Option, verb, option, {}}; }
// 250 is SB (0xFA): the decoder is expected to report that verb with every subnegotiation, and to
// keep the option byte out of the payload.
TelnetEvent Sb(std::uint8_t option, Bytes payload) {
    return {Kind::Subnegotiation, 250, option, std::move(payload)};
}
// A plain command carries no option, and the expected event holds 0 there.
TelnetEvent Cmd(std::uint8_t verb) { return {Kind::Command, verb, 0, {}}; }

// One wire stream with the data and the events it must give. The two lists are compared
// separately, so a case does not check how data and events interleave.
struct DecodeCase {
    const char* name;
    Bytes stream;
    Bytes data;
    std::vector<TelnetEvent> events;
};

// Sequences are written out as raw bytes, 0xFF opening each one. In the case cut by another
// command, FF FB arrives before FF F0: the payload so far, {107, 0x10}, is still reported, then FB
// 00 is read as an option of its own and 0x31 as data.
const DecodeCase kDecodeCases[] = {
    {"PlainData", {0x01, 0x00, 0x0D, 0x0A, 0xFE}, {0x01, 0x00, 0x0D, 0x0A, 0xFE}, {}},
    {"DoubledFfIsOneDataByte",
     {0xFF, 0xFF, 0x41, 0xFF, 0xFF, 0xFF, 0xFF},
     {0xFF, 0x41, 0xFF, 0xFF},
     {}},
    {"OptionTalk",
     {0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFC, 0x01, 0xFF, 0xFE, 0x01},
     {},
     {Opt(0xFB, 3), Opt(0xFD, 3), Opt(0xFC, 1), Opt(0xFE, 1)}},
    {"OptionTalkBetweenData", {0x31, 0xFF, 0xFD, 0x2C, 0x32}, {0x31, 0x32}, {Opt(0xFD, 44)}},
    {"NotifyLineStateBetweenData",
     {0x31, 0xFF, 0xFA, 0x2C, 0x6A, 0x60, 0xFF, 0xF0, 0x32},
     {0x31, 0x32},
     {Sb(44, {106, 0x60})}},
    {"NotifyModemStateBetweenData",
     {0x00, 0xFF, 0xFA, 0x2C, 0x6B, 0x30, 0xFF, 0xF0, 0x00},
     {0x00, 0x00},
     {Sb(44, {107, 0x30})}},
    {"DoubledFfInsideSubnegotiation",
     {0xFF, 0xFA, 0x2C, 0x65, 0x00, 0xFF, 0xFF, 0x25, 0xFF, 0xF0},
     {},
     {Sb(44, {101, 0x00, 0xFF, 0x25})}},
    {"NopAndOtherCommands",
     {0x31, 0xFF, 0xF1, 0x32, 0xFF, 0xF3, 0xFF, 0xF9, 0x33},
     {0x31, 0x32, 0x33},
     {Cmd(0xF1), Cmd(0xF3), Cmd(0xF9)}},
    {"StraySeIsACommand", {0xFF, 0xF0, 0x31}, {0x31}, {Cmd(0xF0)}},
    {"SubnegotiationCutByAnotherCommand",
     {0xFF, 0xFA, 0x2C, 0x6B, 0x10, 0xFF, 0xFB, 0x00, 0x31},
     {0x31},
     {Sb(44, {107, 0x10}), Opt(0xFB, 0)}},
    {"SerialBytesAfterEveryKindOfSequence",
     {0xFF, 0xFF, 0xFF, 0xFA, 0x2C, 0x70, 0x01, 0xFF, 0xF0, 0xFF, 0xFF, 0xFF, 0xF1, 0xFF, 0xFF},
     {0xFF, 0xFF, 0xFF},
     {Sb(44, {112, 1}), Cmd(0xF1)}},
};

// Takes each row of the table as its parameter.
class TelnetDecoding : public ::testing::TestWithParam<DecodeCase> {};

// Whole, then cut at every place in two pieces, then byte by byte: the same
// data and sequences each time.
TEST_P(TelnetDecoding, InAnyPieces) {
    const DecodeCase& c = GetParam();
    // Runs up to and including the size, so the first and last rounds feed one empty piece and the
    // whole stream in the other. A stream of 5 bytes gives 6 rounds.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
        // A new decoder each round, so no state left by one cut can hide a failure in the next.
        TelnetDecoder decoder;
        Bytes data;
        std::vector<TelnetEvent> events;
        decoder.Feed(c.stream.data(), cut, data, events);
        // Goes on with the same decoder and the same output vectors. The test relies on Feed
        // adding to them; if it cleared them, what came before the cut would be lost.
        decoder.Feed(c.stream.data() + cut, c.stream.size() - cut, data, events);
        EXPECT_EQ(data, c.data) << "cut after " << cut;
        EXPECT_EQ(events, c.events) << "cut after " << cut;
    }
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    // Here the decoder has to carry its state over every byte boundary, not just one.
    for (const std::uint8_t b : c.stream) decoder.Feed(&b, 1, data, events);
    EXPECT_EQ(data, c.data);
    EXPECT_EQ(events, c.events);
}

INSTANTIATE_TEST_SUITE_P(Streams, TelnetDecoding, ::testing::ValuesIn(kDecodeCases), NameByName());

// An overlong payload is cut to the limit, but the decoder must go on looking for its end.
// Otherwise the closing FF F0 or the 0x42 after it would be taken wrongly.
TEST(TelnetDecoder, DropsSubnegotiationPayloadBeyondItsLimit) {
    Bytes stream{0xFF, 0xFA, 0x2C};
    // Ten bytes over the limit, all 0x41, so the expected payload is simply kMaxPayload of them.
    stream.insert(stream.end(), TelnetDecoder::kMaxPayload + 10, 0x41);
    stream.insert(stream.end(), {0xFF, 0xF0, 0x42});
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    decoder.Feed(stream.data(), stream.size(), data, events);
    EXPECT_EQ(data, Bytes{0x42});
    // An assertion that stops the test, because the next line reads events[0].
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].payload, Bytes(TelnetDecoder::kMaxPayload, 0x41));
}

struct EncodeCase {
    const char* name;
    Bytes data;
    Bytes wire;
};

// The wire grows by one byte for each 0xFF: FfRun holds two, so 4 bytes become 6.
const EncodeCase kEncodeCases[] = {
    {"Empty", {}, {}},
    {"NoFf", {0x00, 0x0D, 0x0A, 0xFE}, {0x00, 0x0D, 0x0A, 0xFE}},
    {"OneFf", {0xFF}, {0xFF, 0xFF}},
    {"FfRun", {0x01, 0xFF, 0xFF, 0x02}, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
};

class TelnetEncoding : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(TelnetEncoding, DoublesEveryFf) {
    Bytes out;
    network::AppendTelnetData(out, GetParam().data.data(), GetParam().data.size());
    EXPECT_EQ(out, GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Data, TelnetEncoding, ::testing::ValuesIn(kEncodeCases), NameByName());

// Only 0xFF bytes of the payload are doubled. The opening FF FA and the closing FF F0 stay single,
// or the receiver would read them as data.
TEST(TelnetEncoding, SubnegotiationDoublesFfInItsPayload) {
    EXPECT_EQ(network::Subnegotiation(44, {1, 0x00, 0x00, 0xFF, 0xFF}),
              (Bytes{0xFF, 0xFA, 0x2C, 0x01, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}));
    EXPECT_EQ(network::OptionCommand(0xFB, 44), (Bytes{0xFF, 0xFB, 0x2C}));
}

// What is encoded comes back the same through the decoder.
TEST(TelnetEncoding, EveryByteValueComesBack) {
    Bytes all;
    // Counts in an int, since an 8-bit counter would wrap to 0 after 255 and the loop would not
    // end.
    for (int v = 0; v < 256; ++v) all.push_back(static_cast<std::uint8_t>(v));
    Bytes wire;
    network::AppendTelnetData(wire, all.data(), all.size());
    TelnetDecoder decoder;
    Bytes data;
    std::vector<TelnetEvent> events;
    decoder.Feed(wire.data(), wire.size(), data, events);
    EXPECT_EQ(data, all);
    // The one 0xFF value travels as a pair and must not turn up as a command.
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace varnok::test
