/*
 * Runs table-file loads against a simulated instrument, from the checks on the file through the
 * questions about scale and stored volumes to the transfer and its final answer. Meter and File
 * build an instrument and a recipe that agree unless a test changes one of them; the fixture then
 * connects, writes the file and loads it. Where a load stops is judged from the recorded
 * exchanges, which run State, Start, Data, with State left out for some instruments and files.
 * Expected answers must be queued in ui.answers before Load, because the questions are asked while
 * it runs. Two groups also look at the file on disk, which a load can rewrite or find changed.
 */
#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "LoadFixture.h"
#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "loading/ScaleQuestion.h"
#include "sim/ImageChecks.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using sim::Exchange;
using sim::MeterConfig;
using sim::TableFileRecipe;

const Painted kTableLinkLost{kTextTableLinkLost, StatusColour::Red};
// Ends a load that the user stopped at a question, as opposed to one whose connection failed.
const Painted kNotLoaded{kTextTableNotLoaded, StatusColour::Red};

// The serial number stays at the simulator's default, which agrees with that of an unchanged
// TableFileRecipe. A test that needs another serial sets it on the returned value.
MeterConfig Meter(std::uint8_t type, std::uint8_t version, std::uint8_t scale = 0) {
    MeterConfig c;
    c.type = type;
    c.version = version;
    c.scale = scale;
    return c;
}

TableFileRecipe File(std::uint8_t type, std::uint8_t scale = 0) {
    TableFileRecipe f;
    f.type = type;
    f.scale = scale;
    return f;
}

class TableLoad : public LoadFixture {};

// The plain case that the others depart from: type, serial and scale all agree, so nothing is
// asked and the 276 bytes arrive exactly as stored.
TEST_F(TableLoad, SendsTheWholeFileAndReportsCompletion) {
    Connect(Meter(7, 41));
    const auto file = sim::MakeTableFile(File(7));
    Load(Write("t.tbl", file));

    EXPECT_EQ(Exchanges(), (std::vector{Exchange::State, Exchange::Start, Exchange::Data}));
    ASSERT_EQ(meter->Images().size(), 1u);
    EXPECT_EQ(meter->Images()[0].bytes, file);
    EXPECT_TRUE(meter->Images()[0].checkCodesOk);
    ExpectEnded(kDone);
    // The hourglass shows during the transfer only.
    EXPECT_EQ(ui.cursorSettings, (std::vector<bool>{true, false}));
    EXPECT_TRUE(ui.questions.empty());
}

TEST_F(TableLoad, PausesBeforeTheFirstRequestAndBeforeTheData) {
    Connect(Meter(7, 41));
    // Taken from the simulated line's clock, the same one that stamps the exchanges, so the two
    // can be subtracted.
    const std::uint64_t clicked = line.NowUs();
    Load(Write("t.tbl", sim::MakeTableFile(File(7))));
    const auto& ex = meter->Exchanges();
    ASSERT_EQ(ex.size(), 3u);
    EXPECT_GT(ex[0].timeUs - clicked, 50'000u);
    // The first data byte comes more than 50 ms after the ready byte went out.
    std::uint64_t readyAt = 0, firstDataAt = 0;
    for (const auto& e : meter->Log()) {
        // Directions are seen from the instrument: Out is a byte it sends, In one it receives. A
        // readyAt of 0 means the ready byte 55 has not been met yet, so only its first appearance
        // counts.
        if (e.dir == sim::Direction::Out && e.byte == 0x55 && readyAt == 0) readyAt = e.timeUs;
        if (e.dir == sim::Direction::In && readyAt != 0 && e.timeUs > readyAt) {
            firstDataAt = e.timeUs;
            break;
        }
    }
    ASSERT_NE(readyAt, 0u);
    EXPECT_GT(firstDataAt - readyAt, 50'000u);
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas in the case table cannot capture anything. Each
    // file is built when its test runs, not when the cases are listed.
    std::vector<std::uint8_t> (*makeFile)();
    const char* message;
};

// Position counts from 1. The codes are not recomputed after the flip, so the file contradicts its
// own check codes.
std::vector<std::uint8_t> WithByteChanged(int position) {
    auto f = sim::MakeTableFile(File(7));
    f[position - 1] ^= 0x01;
    return f;
}

class TableRefusal : public LoadFixture, public ::testing::WithParamInterface<RefusalCase> {};

// Not even the state request may go out, so the received bytes must be empty and not merely free
// of data.
TEST_P(TableRefusal, EndsTheLoadBeforeAnyRequest) {
    Connect(Meter(7, 41));
    Load(Write("t.bin", GetParam().makeFile()));
    EXPECT_TRUE(meter->Received().empty()) << "the instrument was told something";
    ExpectEnded({GetParam().message, StatusColour::Red});
}

// The damaged positions cover both blocks: bytes 1 and 241 belong to the table, 242 and 243 are
// its code, 244 and 260 belong to the parameter block and 276 is part of that block's code. The
// cases with another type or serial have correct codes, so they get past the corruption check and
// reach the identity check.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRefusal,
    ::testing::Values(
        RefusalCase{"FirstTableByte", [] { return WithByteChanged(1); }, kTextTableFileCorrupt},
        RefusalCase{"ScaleByte", [] { return WithByteChanged(241); }, kTextTableFileCorrupt},
        RefusalCase{"TableCodeLow", [] { return WithByteChanged(242); }, kTextTableFileCorrupt},
        RefusalCase{"TableCodeHigh", [] { return WithByteChanged(243); }, kTextTableFileCorrupt},
        RefusalCase{"TypeByte", [] { return WithByteChanged(244); }, kTextTableFileCorrupt},
        RefusalCase{"ParameterData", [] { return WithByteChanged(260); }, kTextTableFileCorrupt},
        RefusalCase{"ParamCodeHigh", [] { return WithByteChanged(276); }, kTextTableFileCorrupt},
        RefusalCase{"SwappedTableCode",
                    [] {
                        auto f = sim::MakeTableFile(File(7));
                        // These are bytes 242 and 243. The swap changes the file only while the
                        // two halves of the code differ.
                        std::swap(f[241], f[242]);
                        return f;
                    },
                    kTextTableFileCorrupt},
        RefusalCase{"OtherType", [] { return sim::MakeTableFile(File(1)); }, kTextTypeMismatch},
        RefusalCase{"OtherSerial",
                    [] {
                        TableFileRecipe s = File(7);
                        // Reads 9013 as ASCII digits. The codes are made after the change, so the
                        // serial is the only thing wrong with this file.
                        s.serial = {0x39, 0x30, 0x31, 0x33};
                        return sim::MakeTableFile(s);
                    },
                    kTextSerialMismatch},
        RefusalCase{"OneByteTooMany",
                    [] {
                        auto f = sim::MakeTableFile(File(7));
                        // The length must match exactly: 277 bytes are refused even though the
                        // first 276 are a sound file.
                        f.push_back(0);
                        return f;
                    },
                    kTextWrongSize},
        RefusalCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, kTextWrongSize},
        RefusalCase{"ParameterFileToTableInstrument", [] { return sim::MakeParamFile(); },
                    kTextWrongSize}),
    varnok::test::NameByName());

// Neither type 9 nor the foreign serial stops this file on a type 7 instrument. An untied file is
// treated like an instrument without a serial: the link's serial counts as unknown for this load,
// which also drops the state request.
TEST_F(TableLoad, FileNotTiedToAnInstrumentPassesForAnyTypeAndSerial) {
    Connect(Meter(7, 41));
    TableFileRecipe s = File(9);
    s.serial = {0x11, 0x22, 0x80, 0x00};  // bit 7 of the third serial byte
    Load(Write("t.tbl", sim::MakeTableFile(s)));
    // No state request either: the first request is the start.
    EXPECT_EQ(Exchanges(), (std::vector{Exchange::Start, Exchange::Data}));
    ExpectEnded(kDone);
}

// With no serial on the instrument there is nothing to tie a file to, so a type 9 file loads on
// type 7.
TEST_F(TableLoad, InstrumentWithoutSerialTakesAnyTypeWithoutStateRequest) {
    MeterConfig m = Meter(7, 41);
    m.serial = {0, 0, 0, 0};
    Connect(m);
    Load(Write("t.tbl", sim::MakeTableFile(File(9))));
    EXPECT_EQ(Exchanges(), (std::vector{Exchange::Start, Exchange::Data}));
    ExpectEnded(kDone);
}

// The instrument's serial bytes 10 27 00 05 read 10000 (its third byte is
// zero); a file reads its serial bytes by its fourth byte.
struct SerialBytesCase {
    const char* name;
    std::array<std::uint8_t, 4> fileSerial;
    bool loads;
};

class FileSerialAgainstInstrument : public LoadFixture,
                                    public ::testing::WithParamInterface<SerialBytesCase> {};

TEST_P(FileSerialAgainstInstrument, ComparesTheNumbersNotTheBytes) {
    MeterConfig m = Meter(7, 41);
    m.serial = {0x10, 0x27, 0x00, 0x05};
    Connect(m);
    // Settles the instrument's side first: 10 27 with the low byte first is 0x2710, or 10000. The
    // comparison below relies on that number.
    ASSERT_EQ(loader.Link().DevSerial, 10000);
    TableFileRecipe f = File(7);
    f.serial = GetParam().fileSerial;
    Load(Write("t.tbl", sim::MakeTableFile(f)));
    if (GetParam().loads) {
        EXPECT_EQ(meter->Images().size(), 1u);
        ExpectEnded(kDone);
    } else {
        EXPECT_TRUE(meter->Received().empty());
        ExpectEnded({kTextSerialMismatch, StatusColour::Red});
    }
}

// Identical bytes are refused because the file's fourth byte 05 selects the digit reading, where
// the low halves 0, 7, 0 and 5 give 705. The other file differs in its third byte, but its zero
// fourth byte selects the two-byte reading, so it gives 10000 and loads.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSerialAgainstInstrument,
    ::testing::Values(SerialBytesCase{"SameBytesRead705", {0x10, 0x27, 0x00, 0x05}, false},
                      SerialBytesCase{"OtherBytesRead10000", {0x10, 0x27, 0x31, 0x00}, true}),
    varnok::test::NameByName());

struct StateRequestCase {
    const char* name;
    std::array<std::uint8_t, 4> serial;  // of both the file and the instrument
    Exchange expected;
};

class TypeEightStateRequest : public LoadFixture,
                              public ::testing::WithParamInterface<StateRequestCase> {};

// File and instrument share the serial so that the identity check passes and only the form of the
// state request varies. Type 8 reads just the first two bytes, 39 30, as 12345, which leaves the
// fourth free to act as the flag.
TEST_P(TypeEightStateRequest, FollowsTheFileStateFlag) {
    MeterConfig m = Meter(8, 30);
    m.serial = GetParam().serial;
    Connect(m);
    TableFileRecipe f = File(8);
    f.serial = GetParam().serial;
    Load(Write("t.tbl", sim::MakeTableFile(f)));
    EXPECT_EQ(Exchanges(), (std::vector{GetParam().expected, Exchange::Start, Exchange::Data}));
    ExpectEnded(kDone);
}

// A fourth serial byte of 32 sets the flag and one of 00 clears it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TypeEightStateRequest,
    ::testing::Values(StateRequestCase{"FlagSet", {0x39, 0x30, 0x31, 0x32}, Exchange::StateFlagged},
                      StateRequestCase{"FlagClear", {0x39, 0x30, 0x31, 0x00}, Exchange::State}),
    varnok::test::NameByName());

struct ScaleCase {
    const char* name;
    std::uint8_t instrumentScale;
    std::uint8_t fileScale;
    std::string question;
};

class ScaleQuestionAsked : public LoadFixture, public ::testing::WithParamInterface<ScaleCase> {};

// Version 40 is used because a type 7 instrument from version 41 on has a volume counter and gets
// other questions.
TEST_P(ScaleQuestionAsked, NamesThePowerOfTenAndTheDirection) {
    Connect(Meter(7, 40, GetParam().instrumentScale));
    ui.answers = {Answer::Yes};
    Load(Write("t.tbl", sim::MakeTableFile(File(7, GetParam().fileScale))));
    EXPECT_EQ(ui.questions, (std::vector{GetParam().question}));
    ExpectEnded(kDone);
}

// The factor is ten to the difference of the scales: 2 to 3 gives 10, and 5 down to 2 gives 1000.
// Twenty steps give a number too large for 64 bits, so it has to be built as text.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleQuestionAsked,
    ::testing::Values(
        ScaleCase{"GrowByOne", 2, 3, "Архивные значения объёма увеличатся в 10 раз. Продолжить?"},
        ScaleCase{"ShrinkByThree", 5, 2,
                  "Архивные значения объёма уменьшатся в 1000 раз. Продолжить?"},
        ScaleCase{"GrowByTwenty", 0, 20,
                  "Архивные значения объёма увеличатся в 100000000000000000000 раз. Продолжить?"}),
    varnok::test::NameByName());

// Scales are single bytes, so 255 is the largest possible difference, written as a 1 and 255
// zeros. The search includes the words around the number, so a shortened or lengthened one would
// not be found.
TEST(PowerOfTen, IsWrittenOutForAnyDifference) {
    EXPECT_EQ(PowerOfTenText(0), "1");
    EXPECT_EQ(PowerOfTenText(255), "1" + std::string(255, '0'));
    EXPECT_NE(ScaleQuestionText(255, 0).find("в 1" + std::string(255, '0') + " раз."),
              std::string::npos);
}

TEST_F(TableLoad, EqualScaleAsksNothing) {
    Connect(Meter(7, 40, 4));
    Load(Write("t.tbl", sim::MakeTableFile(File(7, 4))));
    EXPECT_TRUE(ui.questions.empty());
    ExpectEnded(kDone);
}

struct AnswerCase {
    Answer answer;
    bool loads;
};

class ScaleAnswer : public LoadFixture, public ::testing::WithParamInterface<AnswerCase> {};

// The question comes after the state reply, so a No leaves exactly one exchange on record. Closing
// the box counts as going on, the same as Yes.
TEST_P(ScaleAnswer, NoStopsAfterTheStateRequestOthersGoOn) {
    Connect(Meter(7, 40, 1));
    ui.answers = {GetParam().answer};
    Load(Write("t.tbl", sim::MakeTableFile(File(7, 2))));
    if (GetParam().loads) {
        EXPECT_EQ(Exchanges(), (std::vector{Exchange::State, Exchange::Start, Exchange::Data}));
        ExpectEnded(kDone);
    } else {
        EXPECT_EQ(Exchanges(), (std::vector{Exchange::State}));
        ExpectEnded(kNotLoaded);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, ScaleAnswer,
                         ::testing::Values(AnswerCase{Answer::Yes, true},
                                           AnswerCase{Answer::No, false},
                                           AnswerCase{Answer::Closed, true}),
                         [](const auto& testCase) {
                             switch (testCase.param.answer) {
                                 case Answer::Yes:
                                     return std::string("Yes");
                                 case Answer::No:
                                     return std::string("No");
                                 case Answer::Closed:
                                     // Closed leaves the switch for the return below it, which
                                     // gives the function a result on every path.
                                     break;
                             }
                             return std::string("Closed");
                         });

// The answers are used in the order in which the questions appear, and questions lists the texts
// expected in that same order.
struct CounterCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t version;
    std::uint8_t instrumentScale;
    std::uint8_t fileScale;
    std::vector<Answer> answers;
    std::vector<std::string> questions;
    bool loads;
};

class VersionBoundary : public LoadFixture, public ::testing::WithParamInterface<CounterCase> {};

// An instrument and file of the same type differ only in scale, so the version alone decides
// between the power-of-ten question and the two erase questions.
TEST_P(VersionBoundary, DecidesWhichQuestionsAreAsked) {
    const CounterCase& c = GetParam();
    Connect(Meter(c.type, c.version, c.instrumentScale));
    ui.answers.assign(c.answers.begin(), c.answers.end());
    Load(Write("t.tbl", sim::MakeTableFile(File(c.type, c.fileScale))));
    EXPECT_EQ(ui.questions, c.questions);
    ExpectEnded(c.loads ? kDone : kNotLoaded);
    EXPECT_EQ(meter->Images().size(), c.loads ? 1u : 0u);
}

const std::string kShrink10 = "Архивные значения объёма уменьшатся в 10 раз. Продолжить?";
const std::string kOverflow = kTextCounterOverflow;
const std::string kCancel = kTextCancelErase;

// The counter begins at version 41 for type 7 and at version 26 for type 8; one version earlier
// the load still asks about the factor. With a counter, only a smaller file scale asks anything:
// going from 3 to 2 brings up the erase questions, while 2 to 3 passes in silence.
INSTANTIATE_TEST_SUITE_P(
    Cases, VersionBoundary,
    ::testing::Values(
        CounterCase{"Type7V40Asks", 7, 40, 3, 2, {Answer::Yes}, {kShrink10}, true},
        CounterCase{"Type7V41SmallerScaleErase",
                    7,
                    41,
                    3,
                    2,
                    {Answer::Yes, Answer::No},
                    {kOverflow, kCancel},
                    true},
        CounterCase{"Type7V41RefusesErase", 7, 41, 3, 2, {Answer::No}, {kOverflow}, false},
        CounterCase{"Type7V41CancelsErase",
                    7,
                    41,
                    3,
                    2,
                    {Answer::Yes, Answer::Yes},
                    {kOverflow, kCancel},
                    false},
        CounterCase{"Type7V41BoxesClosed",
                    7,
                    41,
                    3,
                    2,
                    {Answer::Closed, Answer::Closed},
                    {kOverflow, kCancel},
                    true},
        CounterCase{"Type7V41LargerScaleSilent", 7, 41, 2, 3, {}, {}, true},
        CounterCase{"Type8V25Asks", 8, 25, 3, 2, {Answer::Yes}, {kShrink10}, true},
        CounterCase{
            "Type8V26Counter", 8, 26, 3, 2, {Answer::Yes, Answer::No}, {kOverflow, kCancel}, true}),
    varnok::test::NameByName());

// The two erase questions of an instrument with a volume counter: the first
// stops the load only on No, the second only on Yes; a closed box goes on.
struct EraseCase {
    Answer first;
    std::optional<Answer> second;  // unset: the second question is not asked
    bool loads;
};

class EraseQuestions : public LoadFixture, public ::testing::WithParamInterface<EraseCase> {};

// Both questions come after the state reply and before the start request, so whichever of them
// stops the load, State is the only exchange.
TEST_P(EraseQuestions, StopOnlyOnTheirOwnAnswer) {
    const EraseCase& c = GetParam();
    Connect(Meter(7, 41, 3));
    ui.answers = {c.first};
    // After a first No nothing more is queued, and the comparison of question texts would show a
    // second box.
    if (c.second) ui.answers.push_back(*c.second);
    Load(Write("t.tbl", sim::MakeTableFile(File(7, 2))));

    std::vector<std::string> asked{kOverflow};
    if (c.second) asked.push_back(kCancel);
    EXPECT_EQ(ui.questions, asked);
    if (c.loads) {
        EXPECT_EQ(Exchanges(), (std::vector{Exchange::State, Exchange::Start, Exchange::Data}));
        ExpectEnded(kDone);
    } else {
        EXPECT_EQ(Exchanges(), (std::vector{Exchange::State})) << "a start request went out";
        ExpectEnded(kNotLoaded);
    }
}

std::string AnswerName(Answer a) {
    return a == Answer::Yes ? "Yes" : a == Answer::No ? "No" : "Closed";
}

// These are all seven answer sequences that can occur, since a first No ends the questioning. The
// questions are worded in opposite senses, so Yes lets the first one pass but stops the load at
// the second.
INSTANTIATE_TEST_SUITE_P(Answers, EraseQuestions,
                         ::testing::Values(EraseCase{Answer::No, std::nullopt, false},
                                           EraseCase{Answer::Yes, Answer::No, true},
                                           EraseCase{Answer::Yes, Answer::Closed, true},
                                           EraseCase{Answer::Yes, Answer::Yes, false},
                                           EraseCase{Answer::Closed, Answer::No, true},
                                           EraseCase{Answer::Closed, Answer::Closed, true},
                                           EraseCase{Answer::Closed, Answer::Yes, false}),
                         [](const auto& answers) {
                             // Gives names such as YesThenClosed, or NoThenNothing where the
                             // second question is never reached.
                             return AnswerName(answers.param.first) + "Then" +
                                    (answers.param.second ? AnswerName(*answers.param.second)
                                                          : std::string("Nothing"));
                         });

struct ImageFormCase {
    std::uint8_t type;
    std::uint8_t version;
    sim::ImageKind kind;
};

class ImageForm : public LoadFixture, public ::testing::WithParamInterface<ImageFormCase> {};

// The file on disk has the full 276 bytes in every case; only the image that is sent depends on
// the instrument.
TEST_P(ImageForm, FollowsTypeAndVersion) {
    const ImageFormCase& c = GetParam();
    Connect(Meter(c.type, c.version));
    const auto file = sim::MakeTableFile(File(c.type));
    Load(Write("t.tbl", file));
    ASSERT_EQ(meter->Images().size(), 1u);
    const auto& image = meter->Images()[0];
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_TRUE(image.checkCodesOk);
    if (c.kind == sim::ImageKind::Table260) {
        EXPECT_EQ(image.bytes, sim::ShortTableImage(file));
    } else {
        EXPECT_EQ(image.bytes, file);
    }
    ExpectEnded(kDone);
}

// Only type 1 has the short form here, up to version 70. Types 2 and 9 get the full image even at
// the low versions 10 and 1, so the version must not be judged without the type.
INSTANTIATE_TEST_SUITE_P(Cases, ImageForm,
                         ::testing::Values(ImageFormCase{1, 70, sim::ImageKind::Table260},
                                           ImageFormCase{1, 71, sim::ImageKind::Table276},
                                           ImageFormCase{2, 10, sim::ImageKind::Table276},
                                           ImageFormCase{9, 1, sim::ImageKind::Table276}),
                         [](const auto& testCase) {
                             return "Type" + std::to_string(testCase.param.type) + "V" +
                                    std::to_string(testCase.param.version);
                         });

// The scales differ, 5 against 1, and the serial is known, yet neither a state request nor a
// question follows. It is the type that makes the difference.
TEST_F(TableLoad, TypeTwoInstrumentGetsNoStateRequest) {
    Connect(Meter(2, 10, 5));
    Load(Write("t.tbl", sim::MakeTableFile(File(2, 1))));
    EXPECT_EQ(Exchanges(), (std::vector{Exchange::Start, Exchange::Data}));
    EXPECT_TRUE(ui.questions.empty());
    ExpectEnded(kDone);
}

class Adaptation : public LoadFixture {
protected:
    // A zero serial lets a file of another type through the identity check; without it a type 1
    // file would be refused before it could be adapted.
    MeterConfig NoSerial(std::uint8_t type, std::uint8_t version) {
        MeterConfig m = Meter(type, version);
        m.serial = {0, 0, 0, 0};
        return m;
    }
};

class AdaptationByType : public Adaptation, public ::testing::WithParamInterface<std::uint8_t> {};

// The load is made to fail at its last step, which shows that the file on disk is rewritten
// regardless of the outcome and is not put back. The adapted file, not the original, is also what
// the instrument receives.
TEST_P(AdaptationByType, RewritesATypeOneFileToTheInstrumentsTypeForGood) {
    const std::uint8_t type = GetParam();
    Connect(NoSerial(type, 41));
    meter->Config().finalReply = 0x00;  // the outcome does not matter to the file
    const auto original = sim::MakeTableFile(File(1));
    const std::string path = Write("t.tbl", original);
    Load(path);

    const auto onDisk = sim::ReadFile(path);
    EXPECT_EQ(onDisk[243], type);
    EXPECT_TRUE(sim::CheckCodesOk(onDisk));
    EXPECT_NE(std::vector(onDisk.begin() + 274, onDisk.end()),
              std::vector(original.begin() + 274, original.end()))
        << "the parameter block's code did not change with its type byte";
    // Only the type byte and the parameter block's code changed.
    for (std::size_t i = 0; i < original.size(); ++i) {
        // Indexes 243, 274 and 275 are bytes 244, 275 and 276: the type and the parameter block's
        // code. The table's own code at 242 and 243 must stay as it was, because it does not cover
        // the type byte.
        if (i != 243 && i != 274 && i != 275) {
            EXPECT_EQ(onDisk[i], original[i]) << "byte " << i + 1;
        }
    }
    ASSERT_EQ(meter->Images().size(), 1u);
    EXPECT_EQ(meter->Images()[0].bytes, onDisk);
    ExpectEnded(kTableLinkLost);

    // The file is now a file of the instrument's type: a type-1 instrument
    // with a serial number refuses it.
    auto typeOne = std::make_unique<sim::FlowMeter>(Meter(1, 71));
    // Attach comes before the move, since typeOne is null afterwards. The object itself stays at
    // the same address when its ownership passes to meter, so the line keeps pointing at a live
    // instrument, and the old one is destroyed only once it has been replaced.
    line.Attach(1, *typeOne);
    meter = std::move(typeOne);
    Load(path);
    EXPECT_EQ(ui.Last(), (Painted{kTextTypeMismatch, StatusColour::Red}));
}

INSTANTIATE_TEST_SUITE_P(Types, AdaptationByType, ::testing::Values(7, 8, 9),
                         [](const auto& type) { return "Type" + std::to_string(type.param); });

// The type 1 file goes to a type 2 instrument unchanged and the load still completes, so only some
// types cause a rewrite.
TEST_F(Adaptation, LeavesTheFileAloneForATypeTwoInstrument) {
    Connect(NoSerial(2, 10));
    const auto original = sim::MakeTableFile(File(1));
    const std::string path = Write("t.tbl", original);
    Load(path);
    EXPECT_EQ(sim::ReadFile(path), original);
    ExpectEnded(kDone);
}

struct LostCase {
    const char* name;
    // Applied to a copy of the healthy configuration, so each case states just its own fault.
    void (*configure)(MeterConfig&);
    Painted expected;
};

class LostConnection : public LoadFixture, public ::testing::WithParamInterface<LostCase> {};

TEST_P(LostConnection, EndsTheLoadWithItsMessage) {
    MeterConfig m = Meter(7, 41);
    GetParam().configure(m);
    // Connects with the healthy configuration and swaps in the faulty one afterwards. A meter that
    // was silent from the start would fail at identification, before any load.
    Connect(Meter(7, 41));
    meter->Config() = m;
    Load(Write("t.tbl", sim::MakeTableFile(File(7))));
    ExpectEnded(GetParam().expected);
}

// The faults follow the order of a load, from the state reply to the final answer. A state reply
// that arrives whole but with a bad code has a message of its own; the others end as a lost
// connection, including a ready byte of 99 in place of 55 and a hang-up after 100 of the 276 data
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Steps, LostConnection,
    ::testing::Values(
        LostCase{"NoStateReply", [](MeterConfig& c) { c.silent = true; }, kTableLinkLost},
        LostCase{"StateReplyCut",
                 [](MeterConfig& c) {
                     c.cutShortOn = sim::Reply::State;
                     c.cutShortAfter = 10;
                 },
                 kTableLinkLost},
        LostCase{"StateReplyCorrupt", [](MeterConfig& c) { c.badCrcOn = sim::Reply::State; },
                 Painted{kTextReplyCorrupt, StatusColour::Red}},
        LostCase{"StartNotReady", [](MeterConfig& c) { c.startReply = 0x99; }, kTableLinkLost},
        LostCase{"NoStartReply",
                 [](MeterConfig& c) {
                     c.cutShortOn = sim::Reply::Start;
                     c.cutShortAfter = 0;
                 },
                 kTableLinkLost},
        LostCase{"SilentAfterData", [](MeterConfig& c) { c.silentAfterStart = true; },
                 kTableLinkLost},
        LostCase{"RefusedImage", [](MeterConfig& c) { c.finalReply = 0x3F; }, kTableLinkLost},
        LostCase{"HangUpMidData", [](MeterConfig& c) { c.hangUpAfterDataBytes = 100; },
                 kTableLinkLost}),
    varnok::test::NameByName());

struct RecheckCase {
    const char* name;
    int position;  // byte spoiled on disk while the scale question is open
    const char* message;
};

class Recheck : public LoadFixture, public ::testing::WithParamInterface<RecheckCase> {};

// Version 40 with scales 1 and 2 is chosen because it asks one question, and the hook uses that
// moment to alter the file between the first checks and the sending of the data.
TEST_P(Recheck, SendsNoImageWhenTheFileChangedSinceTheChecks) {
    Connect(Meter(7, 40, 1));
    const std::string path = Write("t.tbl", sim::MakeTableFile(File(7, 2)));
    ui.answers = {Answer::Yes};
    bool changed = false;
    // The hook holds references to locals of this test, which is sound because the question is
    // asked inside Load, while they still exist.
    ui.onAsk = [&](const std::string&) {
        auto bytes = sim::ReadFile(path);
        bytes[GetParam().position - 1] ^= 0xFF;
        // Writing can fail while the load has the file open. The exception is swallowed so that
        // changed stays false and the branch below can tell the two situations apart.
        try {
            sim::WriteFile(path, bytes);
            changed = true;
        } catch (const std::exception&) {
        }
    };
    Load(path);
    if (!changed) {
        // Where the file layer keeps the open load file from other writers
        // (Windows), it cannot change under the program: the load goes
        // through with the file as it was checked.
        EXPECT_EQ(sim::ReadFile(path), sim::MakeTableFile(File(7, 2)));
        ExpectEnded({kTextDone, StatusColour::Navy});
        return;
    }
    // The second check comes after the start request, so State and Start are both on record, but
    // no data byte may follow.
    EXPECT_EQ(Exchanges(), (std::vector{Exchange::State, Exchange::Start}));
    EXPECT_EQ(meter->DataBytesTaken(), 0u);
    ExpectEnded({GetParam().message, StatusColour::Red});
}

// Byte 10 lies in the table block and byte 250 in the parameter block. Each block has its own code
// and its own message, unlike the first check, which reports one text for both.
INSTANTIATE_TEST_SUITE_P(Cases, Recheck,
                         ::testing::Values(RecheckCase{"TableBlock", 10, kTextBadTableCode},
                                           RecheckCase{"ParameterBlock", 250,
                                                       kTextBadParamBlockCode}),
                         varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
