/*
 * Loads parameter files into a simulated instrument and checks the bytes it received, the
 * questions put to the user and the message that ends the load. A test connects a meter built by
 * ParamMeter, makes a file from a recipe, writes it to disk and loads it. The results are then
 * read from the fixture's shared meter, line and ui objects, so Connect has to come before Load
 * and before any change through meter->Config(). Parameterised suites vary one property at a time:
 * protocol, damaged byte, device code, serial number or interface byte. ParamCodes alone works on
 * an image in memory, with no instrument.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "LoadFixture.h"
#include "device/Crc.h"
#include "loading/LoadTexts.h"
#include "loading/ParamFile.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using sim::Exchange;
using sim::MeterConfig;
using sim::ParamFileRecipe;

// Expected both when the instrument does not report ready and when it falls silent after the data.
const Painted kParamLinkLost{kTextParamLinkLost, StatusColour::Red};

enum class Protocol { PointToPoint, Network };

// Exactly one of the two answers flags ends up true, so the meter replies on a single protocol.
// With the default arguments it accepts the file of an unchanged ParamFileRecipe, which lets a
// test alter just the property it is about.
MeterConfig ParamMeter(std::uint8_t type = 5, std::uint8_t version = 35,
                       Protocol p = Protocol::PointToPoint) {
    MeterConfig c;
    c.type = type;
    c.version = version;
    c.serial = {0x36, 0x32, 0x31, 0x37};  // 6217
    c.answersPointToPoint = p == Protocol::PointToPoint;
    c.answersNetwork = p == Protocol::Network;
    return c;
}

class ParamLoad : public LoadFixture {};

// The start bytes differ by protocol, and exchange is the kind the simulator should record for
// them.
struct WireCase {
    Protocol protocol;
    std::vector<std::uint8_t> start;
    Exchange exchange;
};

class ParamOnTheWire : public LoadFixture, public ::testing::WithParamInterface<WireCase> {};

TEST_P(ParamOnTheWire, SendsTheStartRequestAndTheFileAsStored) {
    Connect(ParamMeter(5, 35, GetParam().protocol));
    ParamFileRecipe want;
    want.interfaceByte = 4;  // asks nothing on either protocol
    const auto file = sim::MakeParamFile(want);
    const std::string path = Write("p.par", file);
    Load(path);

    // The instrument must hear the start request followed directly by the untouched file. For
    // point-to-point that is AA 09 and then the 50 file bytes, 52 in all, with nothing before,
    // between or after them.
    std::vector<std::uint8_t> expected = GetParam().start;
    expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(meter->Received(), expected);
    EXPECT_EQ(Exchanges(), (std::vector{GetParam().exchange, Exchange::Data}));
    // The size is asserted, not just expected, because the next line indexes the first image.
    ASSERT_EQ(meter->Images().size(), 1u);
    EXPECT_TRUE(meter->Images()[0].checkCodesOk);
    ExpectEnded(kDone);
    EXPECT_EQ(sim::ReadFile(path), file);  // never written
    // The parameter load never shows the hourglass.
    for (bool busy : ui.cursorSettings) EXPECT_FALSE(busy);
}

// Whatever the instrument sent before must not be taken for its answer to
// the start request: the receive side is purged right before the request.
TEST_P(ParamOnTheWire, PurgesTheReceiveSideRightBeforeTheStartRequest) {
    Connect(ParamMeter(5, 35, GetParam().protocol));
    ParamFileRecipe want;
    want.interfaceByte = 4;
    Load(Write("p.par", sim::MakeParamFile(want)));
    ExpectEnded(kDone);

    const auto& events = line.Events();
    // Finds the first block write whose bytes are exactly the start request. Matching on content
    // skips whatever Connect wrote to the line earlier.
    const auto start = std::find_if(events.begin(), events.end(), [&](const sim::LineEvent& e) {
        return e.kind == sim::LineEventKind::WriteBlock && e.bytes == GetParam().start;
    });
    ASSERT_NE(start, events.end());
    // The event before the request is read next, so the request must not be the first event of the
    // log.
    ASSERT_NE(start, events.begin());
    const sim::LineEvent& before = *(start - 1);
    EXPECT_EQ(before.kind, sim::LineEventKind::PurgeRx);
    EXPECT_EQ(before.port, 1);
}

// The same two tests run once per protocol; the bytes listed here are the whole start request of
// each.
INSTANTIATE_TEST_SUITE_P(
    Protocols, ParamOnTheWire,
    ::testing::Values(WireCase{Protocol::PointToPoint, {0xAA, 0x09}, Exchange::Start},
                      WireCase{
                          Protocol::Network, {0x01, 0x6D, 0xC1, 0xCD}, Exchange::NetworkStart}),
    [](const auto& testCase) {
        // GoogleTest accepts only letters, digits and underscores in these names, and they must be
        // unique within the suite.
        return std::string(testCase.param.protocol == Protocol::Network ? "Network"
                                                                        : "PointToPoint");
    });

struct CorruptCase {
    const char* name;
    // Counted from 1, so position 47 is file[46].
    int position;  // byte changed after the codes were made
};

class CorruptParamFile : public LoadFixture, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptParamFile, IsRefusedBeforeAnyRequest) {
    Connect(ParamMeter());
    auto file = sim::MakeParamFile();
    // The XOR flips one bit, so the byte is sure to differ from the value the codes were made for,
    // whatever it held.
    file[GetParam().position - 1] ^= 0x04;
    Load(Write("p.par", file));
    EXPECT_TRUE(meter->Received().empty());
    ExpectEnded({kTextParamFileCorrupt, StatusColour::Red});
}

// Bytes 1 and 46 are the two ends of the data. The four code bytes are nested, with code B at 48
// and 49 lying between the high byte of code A at 47 and its low byte at 50, and damage to any one
// of them must be noticed.
INSTANTIATE_TEST_SUITE_P(Bytes, CorruptParamFile,
                         ::testing::Values(CorruptCase{"Data", 1}, CorruptCase{"LastData", 46},
                                           CorruptCase{"CodeAHigh", 47},
                                           CorruptCase{"CodeBLow", 48},
                                           CorruptCase{"CodeBHigh", 49},
                                           CorruptCase{"CodeALow", 50}),
                         varnok::test::NameByName());

TEST(ParamCodes, CodeBAloneCatchesAChangedByte48) {
    // Code A covers the data only, so a file with A right and byte 48
    // changed must be caught by B.
    sim::ParamFileRecipe want;
    const auto made = sim::MakeParamFile(want);
    ParamImage image{};
    std::copy(made.begin(), made.end(), image.begin());
    // Proves the undamaged image passes, so the failure expected below can come only from the
    // flipped bit.
    ASSERT_TRUE(ParamCodesOk(image));
    image[47] ^= 0x01;
    // The recomputed code A still agrees with its stored high byte, which shows that the change
    // lies outside what A covers.
    EXPECT_EQ(image[param_layout::kCodeAHigh], HighByte(ParamCodeA(image)));
    EXPECT_FALSE(ParamCodesOk(image));
}

struct DeviceCodeCase {
    std::uint8_t deviceCode;
    std::uint8_t type;
    std::uint8_t version;
    bool matches;
};

class DeviceCode : public LoadFixture, public ::testing::WithParamInterface<DeviceCodeCase> {};

// Only the device code of the file and the type and version of the instrument vary here; the
// serial numbers stay at defaults that agree. A refusal is therefore a matter of type alone.
TEST_P(DeviceCode, MatchesOnlyItsType) {
    const DeviceCodeCase& c = GetParam();
    Connect(ParamMeter(c.type, c.version));
    ParamFileRecipe want;
    want.deviceCode = c.deviceCode;
    Load(Write("p.par", sim::MakeParamFile(want)));
    ExpectEnded(c.matches ? kDone : Painted{kTextTypeMismatch, StatusColour::Red});
}

// Codes 1 and 2 both stand for type 5, while 0, 3 and 4 go with types 0, 6 and 16. Code 7 is
// refused by types 5 and 16, and type 11 refuses each of the codes 0, 1 and 4.
INSTANTIATE_TEST_SUITE_P(
    Codes, DeviceCode,
    ::testing::Values(DeviceCodeCase{0, 0, 102, true}, DeviceCodeCase{1, 5, 35, true},
                      DeviceCodeCase{2, 5, 35, true}, DeviceCodeCase{3, 6, 21, true},
                      DeviceCodeCase{4, 16, 102, true}, DeviceCodeCase{1, 6, 21, false},
                      DeviceCodeCase{7, 5, 35, false}, DeviceCodeCase{7, 16, 102, false},
                      DeviceCodeCase{0, 11, 35, false}, DeviceCodeCase{1, 11, 35, false},
                      DeviceCodeCase{4, 11, 35, false}),
    [](const auto& testCase) {
        const DeviceCodeCase& c = testCase.param;
        return "Code" + std::to_string(c.deviceCode) + "Type" + std::to_string(c.type) + "V" +
               std::to_string(c.version) + (c.matches ? "Matches" : "Refused");
    });

// The two serial numbers are written differently: the instrument's four bytes are ASCII digits or
// all zero, while the file's five digits are plain values from 0 to 9. A serialSwitch of 1 unties
// the file from its instrument.
struct SerialCase {
    const char* name;
    std::array<std::uint8_t, 4> instrumentSerial;
    std::array<std::uint8_t, 5> digits;
    std::uint8_t serialSwitch;
    std::uint8_t deviceCode;
    Painted outcome;
};

class ParamSerial : public LoadFixture, public ::testing::WithParamInterface<SerialCase> {};

// The meter is always type 5, so device code 1 matches it and 3 does not. That makes it visible
// whether the type is still checked when the serial comparison is skipped.
TEST_P(ParamSerial, IsComparedUnlessTheFileIsUntied) {
    const SerialCase& c = GetParam();
    MeterConfig m = ParamMeter();
    m.serial = c.instrumentSerial;
    Connect(m);
    ParamFileRecipe want;
    want.serialDigits = c.digits;
    want.serialSwitch = c.serialSwitch;
    want.deviceCode = c.deviceCode;
    Load(Write("p.par", sim::MakeParamFile(want)));
    ExpectEnded(c.outcome);
}

const Painted kSerialMismatch{kTextSerialMismatch, StatusColour::Red};
const Painted kTypeMismatch{kTextTypeMismatch, StatusColour::Red};

// Numbers are compared, not bytes: digits 0 6 2 1 7 equal the ASCII text 6217. The file's number
// is reduced to 16 bits, so 70000 becomes 70000 - 65536 = 4464 and matches an instrument that
// reads 4464. An untied file or an instrument with a zero serial skips the serial comparison, yet
// device code 3 is refused in both situations.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamSerial,
    ::testing::Values(
        SerialCase{"LeadingZero", {0x36, 0x32, 0x31, 0x37}, {0, 6, 2, 1, 7}, 0, 1, kDone},
        SerialCase{"Other", {0x36, 0x32, 0x31, 0x38}, {0, 6, 2, 1, 7}, 0, 1, kSerialMismatch},
        SerialCase{"WrapsModulo65536", {0x34, 0x34, 0x36, 0x34}, {7, 0, 0, 0, 0}, 0, 1, kDone},
        SerialCase{"UntiedSkipsSerial", {0x36, 0x32, 0x31, 0x38}, {0, 6, 2, 1, 7}, 1, 1, kDone},
        SerialCase{"UntiedStillChecksType",
                   {0x36, 0x32, 0x31, 0x38},
                   {0, 6, 2, 1, 7},
                   1,
                   3,
                   kTypeMismatch},
        SerialCase{"NoInstrumentSerial", {0, 0, 0, 0}, {1, 2, 3, 4, 5}, 0, 1, kDone},
        SerialCase{"NoInstrumentSerialStillChecksType",
                   {0, 0, 0, 0},
                   {1, 2, 3, 4, 5},
                   0,
                   3,
                   kTypeMismatch}),
    varnok::test::NameByName());

struct QuestionCase {
    const char* name;
    Protocol protocol;
    std::uint8_t interfaceByte;
    // Empty when the load must go ahead without asking.
    std::optional<std::string> question;
};

class InterfaceQuestion : public LoadFixture, public ::testing::WithParamInterface<QuestionCase> {};

const std::string kOff = kTextAskInterfaceOff;
const std::string kChange = kTextAskInterfaceType;

// Each case is loaded once per answer, because Closed must act like Yes and only No may stop the
// load. The question comes before the start request, so after No the instrument has received
// nothing.
TEST_P(InterfaceQuestion, IsAskedWhenTheFileChangesTheInterfaceInUse) {
    const QuestionCase& c = GetParam();
    for (Answer answer : {Answer::Yes, Answer::No, Answer::Closed}) {
        SCOPED_TRACE(static_cast<int>(answer));
        // Clears the questions, answers and paint record of the previous pass, which would
        // otherwise be counted again.
        ui = ScriptedUi{};
        Connect(ParamMeter(5, 35, c.protocol));
        ParamFileRecipe want;
        want.interfaceByte = c.interfaceByte;
        if (c.question) ui.answers = {answer};
        Load(Write("p.par", sim::MakeParamFile(want)));
        if (!c.question) {
            EXPECT_TRUE(ui.questions.empty());
            ExpectEnded(kDone);
            // With no question the answer cannot matter, so one pass is enough.
            return;
        }
        EXPECT_EQ(ui.questions, (std::vector{*c.question}));
        if (answer == Answer::No) {
            EXPECT_TRUE(meter->Received().empty());
            ExpectEnded({kTextCancelled, StatusColour::Red});
        } else {
            ExpectEnded(kDone);
        }
    }
}

// Byte 2 asks about switching the interface off on either protocol, and byte 4 never asks. Bytes 0
// and 3 fit point-to-point but ask for a change on the network; byte 1 is the reverse.
INSTANTIATE_TEST_SUITE_P(
    Matrix, InterfaceQuestion,
    ::testing::Values(QuestionCase{"PointToPoint0", Protocol::PointToPoint, 0, std::nullopt},
                      QuestionCase{"PointToPoint1", Protocol::PointToPoint, 1, kChange},
                      QuestionCase{"PointToPoint2", Protocol::PointToPoint, 2, kOff},
                      QuestionCase{"PointToPoint3", Protocol::PointToPoint, 3, std::nullopt},
                      QuestionCase{"PointToPoint4", Protocol::PointToPoint, 4, std::nullopt},
                      QuestionCase{"Network0", Protocol::Network, 0, kChange},
                      QuestionCase{"Network1", Protocol::Network, 1, std::nullopt},
                      QuestionCase{"Network2", Protocol::Network, 2, kOff},
                      QuestionCase{"Network3", Protocol::Network, 3, kChange},
                      QuestionCase{"Network4", Protocol::Network, 4, std::nullopt},
                      QuestionCase{"Network5", Protocol::Network, 5, kChange}),
    varnok::test::NameByName());

TEST_F(ParamLoad, InstrumentSilentAfterItsReadyByteLosesTheConnection) {
    Connect(ParamMeter());
    // Set after Connect, so that identification still runs normally and only the load meets the
    // silence.
    meter->Config().silentAfterStart = true;
    Load(Write("p.par", sim::MakeParamFile()));
    ExpectEnded(kParamLinkLost);
    // All 50 bytes went out; the wait for the final byte ended by the
    // one-second read time-out.
    EXPECT_EQ(meter->Received().size(), 2u + 50u);
    const auto reads = line.EventsOf(sim::LineEventKind::Read);
    ASSERT_FALSE(reads.empty());
    EXPECT_NE(reads.back().result, port_result::Ok);
    // The clock has moved on by the length of the final wait since that read was logged, so the
    // difference measures the time-out.
    EXPECT_GE(line.NowUs() - reads.back().timeUs, 1'000'000u);
    // One second of the instrument's time-out, not the three after an open.
    EXPECT_LT(line.NowUs() - reads.back().timeUs, 1'100'000u);
}

// Any data sent after a start reply of 00 would raise the count above the 2 bytes of the request.
TEST_F(ParamLoad, NotReadyInstrumentGetsNoData) {
    Connect(ParamMeter());
    meter->Config().startReply = 0x00;
    Load(Write("p.par", sim::MakeParamFile()));
    EXPECT_EQ(meter->Received().size(), 2u);
    ExpectEnded(kParamLinkLost);
}

// The table file is sound in itself; only its length rules it out here, and that is decided before
// the instrument hears anything.
TEST_F(ParamLoad, WrongSizeForAParameterInstrument) {
    Connect(ParamMeter());
    Load(Write("t.tbl", sim::MakeTableFile()));
    EXPECT_TRUE(meter->Received().empty());
    ExpectEnded({kTextWrongSize, StatusColour::Red});
}

}  // namespace
}  // namespace varnok::test
