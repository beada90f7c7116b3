// Instruments that send more than they should: one that floods the line
// without end, and one that follows a reply with extra bytes. The program
// never hangs, never takes a stray byte for an answer, and never reports a
// load as done that the instrument did not accept.
#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/PtyMeterFixture.h"

namespace varnok::test {
namespace {

class NoiseDrill : public PtyMeterFixture {};

// The meter sends nothing of its own and floods the line from the moment the port opens, so the
// scan never meets a quiet line and still has to end within kNoHang, show the red text and close
// the port.
TEST_F(NoiseDrill, AFloodFromTheStartIsNoMeter) {
    StartMeter(Join(kTableMeter, {"--silent", "--flood-after", "open"}));
    EXPECT_LT(Timed([&] { loader.Connection(); }), kNoHang);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));
    EXPECT_FALSE(loader.Link().PortOpen);
    // A meter that only stayed silent would satisfy the checks above as well, so the log has to
    // prove that the flood ran.
    EXPECT_NE(Log().find("flooding"), std::string::npos) << "the meter did not flood: " << Log();
}

struct NoiseCase {
    const char* name;
    Strings meter;
    Strings fault;
    bool tableFile;
    Painted outcome;
    // Independent of the outcome: a refused load has true here with a red text, because the
    // refusal comes after the data.
    bool imageTaken;  // the instrument received the whole file
};

class NoiseDuringLoad : public NoiseDrill, public ::testing::WithParamInterface<NoiseCase> {};

TEST_P(NoiseDuringLoad, EndsAsTheInstrumentMeantIt) {
    const NoiseCase& c = GetParam();
    StartMeter(Join(c.meter, c.fault));
    const auto file = SampleFile(c.tableFile);
    const std::string path = WriteFile(file);

    EXPECT_LT(Load(path), kNoHang);
    ExpectEnded(c.outcome);
    // The count is compared exactly, so a file sent twice fails as surely as one never sent.
    EXPECT_EQ(CountOf(Log(), " image "), c.imageTaken ? 1u : 0u) << Log();
    EXPECT_EQ(sim::ReadFile(path), file);
}

const Painted kDone{kTextDone, StatusColour::Navy};

// The rows pair an extra byte with a later reply that contradicts it. With "start:30" and a final
// reply of 3F, the 30 is on the line before the file is sent; taking it for the final answer would
// show kTextDone, while the row demands the lost-link text with the image received. With
// "state:55" and a start reply of 3F, the load has to stop before any image is sent.
INSTANTIATE_TEST_SUITE_P(
    Faults, NoiseDuringLoad,
    ::testing::Values(
        NoiseCase{"FloodAfterIdentificationTable",
                  kTableMeter,
                  {"--flood-after", "ident"},
                  true,
                  {kTextReplyCorrupt, StatusColour::Red},
                  false},
        NoiseCase{"FloodAfterIdentificationParam",
                  kParamMeter,
                  {"--flood-after", "ident"},
                  false,
                  {kTextParamLinkLost, StatusColour::Red},
                  false},
        NoiseCase{
            "ExtraAfterIdentification", kTableMeter, {"--extra", "ident:3F55"}, true, kDone, true},
        NoiseCase{
            "ExtraAfterTheStateReply", kTableMeter, {"--extra", "state:3F"}, true, kDone, true},
        NoiseCase{"ExtraReadyAfterTheStateReplyOfAnInstrumentNotReady",
                  kTableMeter,
                  {"--extra", "state:55", "--start-reply", "3F"},
                  true,
                  {kTextTableLinkLost, StatusColour::Red},
                  false},
        NoiseCase{"ExtraAcceptAfterTheStartReplyOfARefusedTable",
                  kTableMeter,
                  {"--extra", "start:30", "--final-reply", "3F"},
                  true,
                  {kTextTableLinkLost, StatusColour::Red},
                  true},
        NoiseCase{"ExtraAcceptAfterTheStartReplyOfRefusedParameters",
                  kParamMeter,
                  {"--extra", "start:30", "--final-reply", "3F"},
                  false,
                  {kTextParamLinkLost, StatusColour::Red},
                  true},
        NoiseCase{"ExtraAfterTheFinalAnswer",
                  kParamMeter,
                  {"--extra", "final:3F3F"},
                  false,
                  kDone,
                  true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace varnok::test
