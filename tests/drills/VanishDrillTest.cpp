// The instrument disappears from the line (cable pulled, adapter unplugged)
// in the middle of an exchange: the program reports the lost connection
// within its time-outs, loses nothing, and finds the meter again once it is
// back.
#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/CaseNames.h"
#include "support/PtyMeterFixture.h"

namespace varnok::test {
namespace {

class VanishDrill : public PtyMeterFixture {};

TEST_F(VanishDrill, InsideTheIdentificationReplyTheScanEndsWithoutAMeter) {
    StartMeter(Join(kTableMeter, {"--vanish", "ident:3"}));
    const auto took = Timed([&] { loader.Connection(); });
    EXPECT_LT(took, kNoHang);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red})) << Log();
    EXPECT_FALSE(loader.Link().PortOpen);
    EXPECT_FALSE(ui.loadEnabled);  // as after any scan that found nothing
    EXPECT_FALSE(ui.busy);

    // Nothing scans again after a scan that found nothing; the program
    // started anew finds the meter once it is back.
    StartMeter(kTableMeter);
    ScriptedUi restartedUi;
    Loader restarted(port, restartedUi, clock);
    restarted.Connection();
    EXPECT_TRUE(restarted.Link().Connected) << restartedUi.text;
    EXPECT_EQ(restartedUi.Last(), (Painted{kTextConnected, StatusColour::Navy}));
    restarted.ReleasePort();
}

struct VanishCase {
    const char* name;
    Strings meter;
    Strings fault;
    bool tableFile;
    const char* lost;  // what the program shows
};

class VanishDuringLoad : public VanishDrill, public ::testing::WithParamInterface<VanishCase> {};

TEST_P(VanishDuringLoad, ReportsTheLostLinkAndLoadsOnceTheMeterIsBack) {
    const VanishCase& c = GetParam();
    StartMeter(Join(c.meter, c.fault));
    const auto file = SampleFile(c.tableFile);
    const std::string path = WriteFile(file);

    EXPECT_LT(Load(path), kNoHang);
    ExpectEnded({c.lost, StatusColour::Red});
    EXPECT_EQ(sim::ReadFile(path), file) << "the load file changed";

    // The meter is back: the next click scans again and loads.
    StartMeter(c.meter);
    ui.painted.clear();
    Load(path);
    EXPECT_TRUE(Showed(kTextWait)) << "the click did not scan the ports again";
    ExpectEnded({kTextDone, StatusColour::Navy});
    EXPECT_NE(Log().find("check-codes ok"), std::string::npos) << Log();
    EXPECT_EQ(sim::ReadFile(path), file);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, VanishDuringLoad,
    ::testing::Values(
        VanishCase{
            "InsideTheStateReply", kTableMeter, {"--vanish", "state:4"}, true, kTextTableLinkLost},
        VanishCase{"RightAfterTheStartReply",
                   kTableMeter,
                   {"--hangup-after", "0"},
                   true,
                   kTextTableLinkLost},
        VanishCase{
            "InsideTheTableData", kTableMeter, {"--hangup-after", "100"}, true, kTextTableLinkLost},
        VanishCase{
            "BeforeTheFinalAnswer", kTableMeter, {"--vanish", "final:0"}, true, kTextTableLinkLost},
        VanishCase{"InsideTheParameterData",
                   kParamMeter,
                   {"--hangup-after", "20"},
                   false,
                   kTextParamLinkLost},
        VanishCase{"InsideTheParameterStartReply",
                   kParamMeter,
                   {"--vanish", "start:0"},
                   false,
                   kTextParamLinkLost}),
    varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
