// Whole loads through the real terminal routines, against flowmeter-sim on
// a pseudo-terminal.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "serial/MappedPortOps.h"
#include "support/ScriptedUi.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace varnok::test {
namespace {

class PtyLoad : public ::testing::Test {
protected:
    // Starts the simulator with the options and puts its terminal behind
    // port number 5; the other numbers lead nowhere.
    void StartMeter(std::vector<std::string> options) {
        options.push_back("--log");
        options.push_back(logPath);
        meter = std::make_unique<SimProcess>(FLOWMETER_SIM, options);
        port.Map(5, meter->Path());
    }

    void Load(const std::vector<std::uint8_t>& file) {
        const std::string path = dir.File("load.bin");
        sim::WriteFile(path, file);
        ui.files.push_back(path);
        loader.btnLoadClick();
    }

    std::string Log() const {
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    TempDir dir;
    std::string logPath = dir.File("sim.log");
    MappedPortOps port;
    SteadyClock clock;
    ScriptedUi ui;
    Loader loader{port, ui, clock};
    std::unique_ptr<SimProcess> meter;
};

TEST_F(PtyLoad, DiscoveryFindsTheSimulatedMeter) {
    StartMeter({"--type", "7", "--version", "41", "--serial", "39303132"});
    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.text;
    EXPECT_EQ(loader.Link().DevType, 7);
    EXPECT_EQ(loader.Link().DevVersion, 41);
    EXPECT_EQ(loader.Link().DevSerial, 9012);
    EXPECT_EQ(ui.Last(), (Painted{kTextConnected, StatusColour::Navy}));
    loader.FormClose();
}

TEST_F(PtyLoad, TableLoad) {
    StartMeter({"--type", "7", "--version", "41", "--serial", "39303132", "--scale", "0"});
    Load(sim::MakeTableFile());
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << Log();
    EXPECT_FALSE(loader.Link().PortOpen);
}

struct ProtocolCase {
    const char* name;
    const char* protocol;
    std::uint8_t interface;
};

class PtyParamLoad : public PtyLoad, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(PtyParamLoad, OverEachProtocol) {
    StartMeter({"--type", "5", "--version", "35", "--serial", "36323137", "--protocol", GetParam().protocol});
    sim::ParamFileSpec want;
    want.interface = GetParam().interface;
    Load(sim::MakeParamFile(want));
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << Log();
    EXPECT_EQ(loader.Link().TxLen, std::string(GetParam().protocol) == "net" ? 4 : 2);
}

INSTANTIATE_TEST_SUITE_P(Protocols, PtyParamLoad,
                         ::testing::Values(ProtocolCase{"PointToPoint", "p2p", 0}, ProtocolCase{"Network", "net", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace varnok::test
