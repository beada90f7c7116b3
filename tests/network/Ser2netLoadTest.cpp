// Discovery and whole loads through ser2net on loopback, serving the
// simulated meter's pseudo-terminal, against the same loads on the
// pseudo-terminal itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/Discovery.h"
#include "linux/network/PosixSockets.h"
#include "loading/LoadTexts.h"
#include "network/Rfc2217PortOps.h"
#include "support/PtyMeterFixture.h"
#include "support/Ser2netServer.h"

namespace varnok::test {
namespace {

// The bytes the meter received, in order, from its log.
std::vector<std::uint8_t> BytesIn(const std::string& log) {
    std::vector<std::uint8_t> bytes;
    std::istringstream lines(log);
    std::string seconds, direction, value;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        fields >> seconds >> direction >> value;
        if (direction == "in")
            bytes.push_back(static_cast<std::uint8_t>(std::stoul(value, nullptr, 16)));
    }
    return bytes;
}

class Ser2netLoad : public PtyMeterFixture {
protected:
    void SetUp() override {
        program = Ser2netProgram();
        if (program.empty()) GTEST_SKIP() << "ser2net is not installed (Debian package ser2net)";
    }

    void TearDown() override {
        server.reset();
        PtyMeterFixture::TearDown();
    }

    // Starts the meter and ser2net in front of it, port 5 of the network
    // routines leading there.
    void StartServedMeter(std::vector<std::string> options) {
        server.reset();
        StartMeter(std::move(options));
        server = std::make_unique<Ser2netServer>(program, meter->Path(), dir.Path());
        netPort.Map(kMeterPort, server->Address());
    }

    // Loads file through ser2net; the status it ended with and the bytes the
    // meter received.
    Painted LoadOverNetwork(const std::string& path, std::vector<std::uint8_t>& received) {
        const std::size_t logBefore = Log().size();
        netUi.files.push_back(path);
        netLoader.Load();
        received = BytesIn(Log().substr(logBefore));
        return netUi.Last();
    }

    Painted LoadLocally(const std::string& path, std::vector<std::uint8_t>& received) {
        const std::size_t logBefore = Log().size();
        PtyMeterFixture::Load(path);
        received = BytesIn(Log().substr(logBefore));
        return ui.Last();
    }

    std::string program;
    std::unique_ptr<Ser2netServer> server;
    posix::PosixSockets sockets;
    network::Rfc2217PortOps netPort{sockets, clock};
    ScriptedUi netUi;
    Loader netLoader{netPort, netUi, clock};
};

TEST_F(Ser2netLoad, DiscoveryFindsAndIdentifiesTheMeter) {
    StartServedMeter(kTableMeter);
    netLoader.Connection();
    ASSERT_TRUE(netLoader.Link().Connected) << netUi.text << " " << netPort.OpenError(kMeterPort);
    EXPECT_EQ(netLoader.Link().DevType, 7);
    EXPECT_EQ(netLoader.Link().DevVersion, 41);
    EXPECT_EQ(netLoader.Link().DevSerial, 9012);
    EXPECT_EQ(netUi.Last(), (Painted{kTextConnected, StatusColour::Navy}));
    netLoader.ReleasePort();
}

// A sound table file for the table meter whose image holds 0xFF bytes, the
// byte Telnet doubles.
std::vector<std::uint8_t> TableFileWithFf() {
    for (int seed = 1; seed < 256; ++seed) {
        sim::TableFileRecipe want;
        want.contentSeed = static_cast<std::uint8_t>(seed);
        std::vector<std::uint8_t> file = sim::MakeTableFile(want);
        if (std::count(file.begin(), file.end(), 0xFF) >= 2) return file;
    }
    return {};
}

// ser2net answers a second connection to a port in use with its greeting,
// a line of text and a close: the second open fails as a port in use would,
// and the first goes on.
TEST_F(Ser2netLoad, PortInUseIsBusy) {
    StartServedMeter(kTableMeter);
    netLoader.Connection();
    ASSERT_TRUE(netLoader.Link().Connected) << netPort.OpenError(kMeterPort);

    network::Rfc2217PortOps second(sockets, clock);
    second.Map(1, server->Address());
    PortResult result = 0;
    PortHandle handle = InvalidPortHandle;
    second.OpenPort(1, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    EXPECT_EQ(result, port_result::Busy);
    EXPECT_NE(second.OpenError(1).find("closed the connection"), std::string::npos)
        << second.OpenError(1);

    // The first connection still carries the line.
    netUi.files.push_back(WriteFile(sim::MakeTableFile()));
    netLoader.Load();
    EXPECT_EQ(netUi.Last(), (Painted{kTextDone, StatusColour::Navy})) << Log();
}

TEST_F(Ser2netLoad, TableLoadSendsWhatALocalLoadSends) {
    const std::vector<std::uint8_t> file = TableFileWithFf();
    ASSERT_FALSE(file.empty()) << "no sample table file holds 0xFF bytes";
    const std::string path = WriteFile(file);

    StartServedMeter(Join(kTableMeter, {"--scale", "0"}));
    std::vector<std::uint8_t> overNetwork;
    EXPECT_EQ(LoadOverNetwork(path, overNetwork), (Painted{kTextDone, StatusColour::Navy}))
        << Log() << netPort.OpenError(kMeterPort) << server->Output();

    server.reset();
    StartMeter(Join(kTableMeter, {"--scale", "0"}));
    std::vector<std::uint8_t> local;
    EXPECT_EQ(LoadLocally(path, local), (Painted{kTextDone, StatusColour::Navy})) << Log();

    ASSERT_FALSE(local.empty());
    EXPECT_EQ(overNetwork, local);
    // The image went out whole, its 0xFF bytes once each.
    const auto image =
        std::search(overNetwork.begin(), overNetwork.end(), file.begin(), file.end());
    EXPECT_NE(image, overNetwork.end());
}

TEST_F(Ser2netLoad, ParameterLoad) {
    StartServedMeter(kParamMeter);
    std::vector<std::uint8_t> received;
    EXPECT_EQ(LoadOverNetwork(WriteFile(SampleFile(false)), received),
              (Painted{kTextDone, StatusColour::Navy}))
        << Log() << netPort.OpenError(kMeterPort);
    EXPECT_FALSE(netLoader.Link().PortOpen);
}

}  // namespace
}  // namespace varnok::test
