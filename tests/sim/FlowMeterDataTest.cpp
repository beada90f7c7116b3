// The data phase of the simulated instrument: how much it takes, how it
// judges the image, and the faults around it.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "MeterTestSupport.h"
#include "sim/FlowMeter.h"
#include "sim/ImageChecks.h"
#include "sim/SampleFiles.h"

namespace varnok::sim {
namespace {

using test::Bytes;
using test::MeterDriver;

// Tests what the simulated flow meter does between the start request and its final answer.
// MeterDriver's Send hands bytes to the meter and returns what it answers. A start request
// answered with 0x55 opens the data phase, in which bytes are collected without an answer until
// the expected length is reached; the meter then records the image with its kind and verdict,
// sends one final byte and goes back to requests. MeterConfig chooses the instrument and the
// faults, and a line reset, a long silence or a hang-up can end the phase early.
const Bytes kStart{0xAA, 0x09};
// The network form of the start request. The meter answers it with the same 0x55, and the image
// that follows is handled alike.
const Bytes kNetworkStart{0x01, 0x6D, 0xC1, 0xCD};
// Also serves as a probe after the data phase: an identification reply shows that the meter is
// back to requests, while silence shows that the bytes were taken as data or that nobody is there.
const Bytes kIdentify{0x00, 0xAA, 0x01};

// --- how many bytes each instrument takes ---

struct LengthCase {
    std::uint8_t type;
    std::uint8_t version;
    std::size_t expected;
};

class MeterDataLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(MeterDataLength, FollowsTypeAndVersion) {
    MeterConfig config;
    config.type = GetParam().type;
    config.version = GetParam().version;
    FlowMeter meter(config);
    EXPECT_EQ(meter.DataLength(), GetParam().expected);
}

// Type 1 is tested on both sides of a version boundary: 70 takes 260 bytes and 71 takes 276. The
// last two pairs have a length of 0.
INSTANTIATE_TEST_SUITE_P(Instruments, MeterDataLength,
                         ::testing::Values(LengthCase{1, 70, 260}, LengthCase{1, 71, 276},
                                           LengthCase{2, 10, 276}, LengthCase{7, 41, 276},
                                           LengthCase{8, 25, 276}, LengthCase{9, 1, 276},
                                           LengthCase{10, 1, 276}, LengthCase{0, 102, 50},
                                           LengthCase{5, 35, 50}, LengthCase{6, 21, 50},
                                           LengthCase{11, 35, 50}, LengthCase{16, 102, 50},
                                           LengthCase{3, 80, 0}, LengthCase{255, 255, 0}),
                         [](const auto& testCase) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names and wants them unique, so type 1 version 70 becomes Type1V70.
                             return "Type" + std::to_string(testCase.param.type) + "V" +
                                    std::to_string(testCase.param.version);
                         });

TEST(MeterDataLengthOverride, TakesThatManyBytes) {
    MeterConfig config;
    // Takes the place of the length that would follow from type and version; the image is complete
    // with the fifth byte.
    config.dataLength = 5;
    FlowMeter meter(config);
    MeterDriver line(meter);
    ASSERT_EQ(line.Send(kStart), Bytes{0x55});
    EXPECT_TRUE(line.Send({1, 2, 3, 4}).empty());
    EXPECT_EQ(line.Send({5}), Bytes{kFinalRefused});  // no check codes to be right
    // Stops the test if there is no image, since the next line reads the first one.
    ASSERT_EQ(meter.Images().size(), 1u);
    EXPECT_EQ(meter.Images()[0].kind, ImageKind::Other);
}

// --- the images and the answer after them ---

struct ImageCase {
    std::string name;
    std::uint8_t type;
    std::uint8_t version;
    bool network;
    // A function and not the bytes themselves, so the image is built when the test runs and not
    // while the suite is being registered.
    std::function<Bytes()> image;
    ImageKind kind;
    bool ok;
};

// GoogleTest finds this through the namespace of ImageCase and prints the name when a case fails,
// instead of the raw bytes of the struct.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

class MeterImage : public ::testing::TestWithParam<ImageCase> {};

TEST_P(MeterImage, JudgesCheckCodesAndAnswers) {
    const ImageCase& c = GetParam();
    MeterConfig config;
    config.type = c.type;
    config.version = c.version;
    // Just one form of the start request is switched on per case, so the 0x55 below shows that the
    // meter answered that form.
    config.answersPointToPoint = !c.network;
    config.answersNetwork = c.network;
    FlowMeter meter(config);
    MeterDriver line(meter);
    ASSERT_EQ(line.Send(c.network ? kNetworkStart : kStart), Bytes{0x55});

    const Bytes image = c.image();
    // Holding back the last byte pins down the moment of the answer: nothing may come after 275
    // bytes of a 276-byte table, and the verdict must come with the last one.
    const Bytes allButLast(image.begin(), image.end() - 1);
    EXPECT_TRUE(line.Send(allButLast).empty()) << "answered before the last byte";
    EXPECT_EQ(line.Send({image.back()}), Bytes{c.ok ? std::uint8_t{0x30} : kFinalRefused});

    ASSERT_EQ(meter.Images().size(), 1u);
    EXPECT_EQ(meter.Images()[0].bytes, image);
    EXPECT_EQ(meter.Images()[0].kind, c.kind);
    // The verdict is recorded with the image as well as sent, and a refused image is kept whole.
    EXPECT_EQ(meter.Images()[0].checkCodesOk, c.ok);
    EXPECT_FALSE(meter.InDataPhase());
    EXPECT_EQ(meter.ExchangeKinds().back(), Exchange::Data);
}

Bytes Table() { return MakeTableFile(); }
Bytes TableWith(TableCode broken) {
    Bytes f = MakeTableFile();
    BreakTableCode(f, broken);
    return f;
}
// Positions count from 1, so 100 changes f[99]; 0 is not a valid position. Flipping one bit always
// alters the byte, whatever it held, while the check codes stay as they were unless the position
// lies in one of them.
Bytes TableByteChanged(std::size_t position) {
    Bytes f = MakeTableFile();
    f[position - 1] ^= 0x40;
    return f;
}
// Starts from a table file made for type 1, as the short form is tested with type 1 version 70,
// which takes 260 bytes.
Bytes Short() { return ShortTableImage(MakeTableFile({.type = 1})); }
Bytes ShortByteChanged(std::size_t position) {
    Bytes f = Short();
    f[position - 1] ^= 0x40;
    return f;
}
Bytes Param() { return MakeParamFile(); }
// Damages one of the two check codes and leaves the data alone, so that each code is shown to
// count by itself.
Bytes ParamWith(ParamCode broken) {
    Bytes f = MakeParamFile();
    BreakParamCode(f, broken);
    return f;
}
Bytes ParamByteChanged(std::size_t position) {
    Bytes f = MakeParamFile();
    f[position - 1] ^= 0x40;
    return f;
}

// The type and version of each case must give the length of its image, or the answer would not
// fall on the last byte: 7/41 takes 276, 1/70 takes 260 and 5/40 takes 50. For each kind there is
// a good image, and the others have one code or one byte spoiled.
INSTANTIATE_TEST_SUITE_P(
    Images, MeterImage,
    ::testing::Values(
        ImageCase{"GoodTable", 7, 41, false, Table, ImageKind::Table276, true},
        ImageCase{"TableBlockCodeBroken", 7, 41, false, [] { return TableWith(TableCode::Table); },
                  ImageKind::Table276, false},
        ImageCase{"ParameterBlockCodeBroken", 7, 41, false,
                  [] { return TableWith(TableCode::Params); }, ImageKind::Table276, false},
        ImageCase{"TableByteChanged", 7, 41, false, [] { return TableByteChanged(100); },
                  ImageKind::Table276, false},
        ImageCase{"TableScaleByteChanged", 7, 41, false, [] { return TableByteChanged(241); },
                  ImageKind::Table276, false},
        ImageCase{"TableTypeByteChanged", 7, 41, false, [] { return TableByteChanged(244); },
                  ImageKind::Table276, false},
        ImageCase{"TableLastParameterByteChanged", 7, 41, false,
                  [] { return TableByteChanged(274); }, ImageKind::Table276, false},
        ImageCase{"GoodShortImage", 1, 70, false, Short, ImageKind::Table260, true},
        ImageCase{"ShortImageTableByteChanged", 1, 70, false, [] { return ShortByteChanged(5); },
                  ImageKind::Table260, false},
        ImageCase{"ShortImageParameterByteChanged", 1, 70, false,
                  [] { return ShortByteChanged(258); }, ImageKind::Table260, false},
        ImageCase{"ShortImageCodeChanged", 1, 70, false, [] { return ShortByteChanged(260); },
                  ImageKind::Table260, false},
        ImageCase{"GoodParameters", 5, 40, false, Param, ImageKind::Param50, true},
        ImageCase{"GoodParametersOverNetwork", 5, 40, true, Param, ImageKind::Param50, true},
        ImageCase{"ParameterCodeABroken", 5, 40, false, [] { return ParamWith(ParamCode::A); },
                  ImageKind::Param50, false},
        ImageCase{"ParameterCodeBBroken", 5, 40, false, [] { return ParamWith(ParamCode::B); },
                  ImageKind::Param50, false},
        ImageCase{"ParameterDataByteChanged", 5, 40, false, [] { return ParamByteChanged(46); },
                  ImageKind::Param50, false},
        ImageCase{"ParameterCodeALowChanged", 5, 40, false, [] { return ParamByteChanged(50); },
                  ImageKind::Param50, false},
        ImageCase{"ParameterCodeBHighChanged", 5, 40, false, [] { return ParamByteChanged(49); },
                  ImageKind::Param50, false}),
    [](const ::testing::TestParamInfo<ImageCase>& testCase) { return testCase.param.name; });

TEST(MeterData, RequestBytesInsideTheImageAreData) {
    // An image may hold any byte values, also ones that look like requests.
    MeterConfig config;
    config.dataLength = 4;
    // Four arbitrary bytes have no check codes to be right, so the final answer is set by hand.
    config.finalReply = 0x30;
    FlowMeter meter(config);
    MeterDriver line(meter);
    line.Send(kStart);
    // The third byte here and the 0x09 sent next form a complete start request across two sends;
    // it must still end up in the image.
    EXPECT_TRUE(line.Send({0xAA, 0x01, 0xAA}).empty());
    EXPECT_EQ(line.Send({0x09}), Bytes{0x30});
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(meter.Images()[0].bytes, (Bytes{0xAA, 0x01, 0xAA, 0x09}));
    EXPECT_EQ(line.Send(kIdentify), meter.IdentificationReply());  // back to requests
}

TEST(MeterData, FinalReplyOverride) {
    MeterConfig config;
    // The configured byte goes out even though the image is good, and the recorded verdict stays
    // true: the override changes the answer and not the judgement.
    config.finalReply = 0x31;
    FlowMeter meter(config);
    MeterDriver line(meter);
    line.Send(kStart);
    EXPECT_EQ(line.Send(MakeTableFile()), Bytes{0x31});
    EXPECT_TRUE(meter.Images()[0].checkCodesOk);
}

TEST(MeterData, FinalReplyCut) {
    MeterConfig config;
    config.cutShortOn = Reply::Final;
    // Zero bytes of the final reply get out, so the line stays silent although the image was
    // received and recorded.
    config.cutShortAfter = 0;
    FlowMeter meter(config);
    MeterDriver line(meter);
    line.Send(kStart);
    EXPECT_TRUE(line.Send(MakeTableFile()).empty());
    EXPECT_EQ(meter.Images().size(), 1u);
}

TEST(MeterData, SilentAfterStartTakesTheImageButNeverAnswers) {
    MeterConfig config;
    config.silentAfterStart = true;
    FlowMeter meter(config);
    MeterDriver line(meter);
    EXPECT_EQ(line.Send(kStart), Bytes{0x55});
    EXPECT_TRUE(line.Send(MakeTableFile()).empty());
    ASSERT_EQ(meter.Images().size(), 1u);
    EXPECT_TRUE(meter.Images()[0].checkCodesOk);
    // The exchange is still recorded, marked as unanswered, which tells this silence from data
    // that never arrived.
    EXPECT_FALSE(meter.Exchanges().back().answered);
}

TEST(MeterData, NotReadyStartReplyTakesNoData) {
    MeterConfig config;
    // Any data phase would swallow the identification request below; its reply shows that a start
    // answered with 0x00 opened none.
    config.startReply = 0x00;
    FlowMeter meter(config);
    MeterDriver line(meter);
    EXPECT_EQ(line.Send(kStart), Bytes{0x00});
    EXPECT_FALSE(meter.InDataPhase());
    EXPECT_EQ(line.Send(kIdentify), meter.IdentificationReply());
}

class MeterHangUp : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MeterHangUp, VanishesAfterThatManyDataBytes) {
    const std::size_t after = GetParam();
    MeterConfig config;
    config.hangUpAfterDataBytes = after;
    FlowMeter meter(config);
    MeterDriver line(meter);
    EXPECT_EQ(line.Send(kStart), Bytes{0x55});  // the start reply still goes out
    const Bytes file = MakeTableFile();
    if (after > 0) {
        // Stops one byte short of the limit, to show that the meter is still there; for a limit of
        // 1 this sends nothing.
        line.Send(Bytes(file.begin(), file.begin() + static_cast<long>(after) - 1));
        EXPECT_FALSE(meter.HungUp());
        line.Send({file[after - 1]});
    }
    EXPECT_TRUE(meter.HungUp());
    // The rest of the file meets silence. For a limit of 276 the rest is empty.
    EXPECT_TRUE(line.Send(Bytes(file.begin() + static_cast<long>(after), file.end())).empty());
    EXPECT_TRUE(line.Send(kIdentify).empty());
    meter.LineReset();
    EXPECT_TRUE(meter.HungUp()) << "a vanished instrument does not come back with the port";
    // Holds for 276 too: vanishing with the last byte comes before the image is recorded.
    EXPECT_TRUE(meter.Images().empty());
    // Bytes sent after the hang-up are not counted: a limit of 100 gives the 2 start bytes and 100
    // data bytes, 102 in all.
    EXPECT_EQ(meter.Received().size(), kStart.size() + after);
}

// The limits cover vanishing before any data, at the first byte, midway and at the last byte of a
// table.
INSTANTIATE_TEST_SUITE_P(DataBytes, MeterHangUp, ::testing::Values(0u, 1u, 100u, 276u),
                         [](const auto& testCase) {
                             return "After" + std::to_string(testCase.param);
                         });

TEST(MeterLineReset, ForgetsHalfReceivedImage) {
    FlowMeter meter;
    MeterDriver line(meter);
    line.Send(kStart);
    const Bytes file = MakeTableFile();
    line.Send(Bytes(file.begin(), file.begin() + 100));
    EXPECT_EQ(meter.DataBytesTaken(), 100u);
    meter.LineReset();
    EXPECT_FALSE(meter.InDataPhase());
    EXPECT_EQ(line.Send(kIdentify), meter.IdentificationReply());
    EXPECT_TRUE(meter.Images().empty());
}

struct IdleCase {
    std::uint64_t gapUs;
    bool forgotten;
};

class MeterIdleReset : public ::testing::TestWithParam<IdleCase> {};

TEST_P(MeterIdleReset, ForgetsDataPhaseAfterLongSilence) {
    FlowMeter meter;  // default: two seconds
    MeterDriver line(meter);
    line.Send(kStart);
    line.Send({0x01, 0x02});
    line.Wait(GetParam().gapUs);
    const Bytes answer = line.Send(kIdentify);
    if (GetParam().forgotten) {
        EXPECT_EQ(answer, meter.IdentificationReply());
    } else {
        EXPECT_TRUE(answer.empty());
        // The identification request was taken as data: 2 bytes before the gap and 3 after it make
        // 5.
        EXPECT_EQ(meter.DataBytesTaken(), 2u + kIdentify.size());
    }
}

// Two gaps stay below the default of two seconds and two lie above it.
INSTANTIATE_TEST_SUITE_P(Gaps, MeterIdleReset,
                         ::testing::Values(IdleCase{50'000, false}, IdleCase{1'500'000, false},
                                           IdleCase{2'500'000, true}, IdleCase{60'000'000, true}),
                         [](const auto& testCase) {
                             return std::to_string(testCase.param.gapUs / 1000) + "ms";
                         });

TEST(MeterIdleReset, NeverWhenSwitchedOff) {
    MeterConfig config;
    // Zero switches the reset off; it does not mean a reset after no time at all.
    config.idleResetUs = 0;
    FlowMeter meter(config);
    MeterDriver line(meter);
    line.Send(kStart);
    // One hour in microseconds, far past the default limit.
    line.Wait(3'600'000'000ull);
    EXPECT_TRUE(line.Send(kIdentify).empty());
    EXPECT_TRUE(meter.InDataPhase());
}

TEST(MeterExchanges, NothingBeforeStateThenStartThenData) {
    FlowMeter meter;
    MeterDriver line(meter);
    line.Send(kIdentify);
    // The reset leaves the history alone and is not an exchange itself, so Identify is still first
    // in the list below.
    meter.LineReset();
    line.Send({0xAA, 0x03});
    line.Send(kStart);
    line.Send(MakeTableFile());
    EXPECT_EQ(meter.ExchangeKinds(), (std::vector<Exchange>{Exchange::Identify, Exchange::State,
                                                            Exchange::Start, Exchange::Data}));
}

}  // namespace
}  // namespace varnok::sim
