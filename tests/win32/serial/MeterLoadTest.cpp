// A whole table load through the Win32 port layer: the core's discovery and
// load over COM ports under wine, against flowmeter-sim (a type-7 table
// instrument with its default settings) behind VARNOK_COM_METER.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "device/Clock.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"
#include "win32/serial/ComPort.h"

namespace varnok::test {
namespace {

TEST(MeterOverComPort, DiscoveryFindsTheMeterAndATableLoadCompletes) {
    const char* meterPort = std::getenv("VARNOK_COM_METER");
    if (meterPort == nullptr) GTEST_SKIP() << "no flowmeter-sim behind a COM port";
    // Discovery scans from port 1: the meter must be the first thing it meets.
    ASSERT_EQ(std::atoi(meterPort), 1);

    TempDir dir;
    const std::string path = dir.File("таблица.tbl");
    {
        std::ofstream out(std::filesystem::path(std::u8string(path.begin(), path.end())),
                          std::ios::binary);
        const std::vector<std::uint8_t> table = sim::MakeTableFile();
        out.write(reinterpret_cast<const char*>(table.data()),
                  static_cast<std::streamsize>(table.size()));
    }
    win32::Win32PortOps port;
    SteadyClock clock;
    ScriptedUi ui;
    Loader loader{port, ui, clock};

    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.Last();
    EXPECT_EQ(loader.Link().DevType, 7);
    EXPECT_TRUE(ui.loadEnabled);

    ui.files.push_back(path);
    loader.Load();
    EXPECT_TRUE(ui.fileErrors.empty());
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy}));
    EXPECT_FALSE(loader.Link().PortOpen);
}

}  // namespace
}  // namespace varnok::test
