// Whole loads through the real terminal routines, against flowmeter-sim on
// a pseudo-terminal.
#include <gtest/gtest.h>

#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/CaseNames.h"
#include "support/LineCases.h"
#include "support/PtyMeterFixture.h"

namespace varnok::test {
namespace {

class PtyLoad : public PtyMeterFixture {
protected:
    // Hides the inherited Load, so the qualified call is needed to reach the base version; a plain
    // Load would find only this one.
    void Load(const std::vector<std::uint8_t>& file) { PtyMeterFixture::Load(WriteFile(file)); }
};

TEST_F(PtyLoad, DiscoveryFindsTheSimulatedMeter) {
    StartMeter(kTableMeter);
    loader.Connection();
    // The device fields below mean something only once connected, so a failure stops here and
    // shows the text on screen.
    ASSERT_TRUE(loader.Link().Connected) << ui.text;
    EXPECT_EQ(loader.Link().DevType, 7);
    EXPECT_EQ(loader.Link().DevVersion, 41);
    EXPECT_EQ(loader.Link().DevSerial, 9012);
    EXPECT_EQ(ui.Last(), (Painted{kTextConnected, StatusColour::Navy}));
    loader.ReleasePort();
}

TEST_F(PtyLoad, TableLoad) {
    // At instrument scale 0 no file can have a smaller scale, so the erase questions cannot come
    // up.
    StartMeter(Join(kTableMeter, {"--scale", "0"}));
    Load(sim::MakeTableFile());
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << Log();
    EXPECT_FALSE(loader.Link().PortOpen);
}

// Over each protocol, in the cases the guests run on the real drivers too.
class PtyParamLoad : public PtyLoad, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(PtyParamLoad, OverEachProtocol) {
    StartMeter(Join(kParamMeter, {"--protocol", GetParam().protocol}));
    sim::ParamFileRecipe want;
    // The interface byte comes from the same case as the protocol, since the pair decides whether
    // the user would be asked something.
    want.interfaceByte = GetParam().interfaceByte;
    Load(sim::MakeParamFile(want));
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << Log();
    EXPECT_EQ(loader.Link().TxLen, GetParam().txLen);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PtyParamLoad, ::testing::ValuesIn(test::kProtocolCases),
                         varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
