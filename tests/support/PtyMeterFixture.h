#pragma once
// The loader with the real terminal routines, the real clock and a scripted
// window, against flowmeter-sim on a pseudo-terminal behind port number 5
// (every other number leads nowhere): whole loads and the fault drills.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "linux/serial/MappedPortOps.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "support/ScriptedUi.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace varnok::test {

inline constexpr int kMeterPort = 5;

// A table instrument and a parameter instrument, as flowmeter-sim options.
inline const std::vector<std::string> kTableMeter{"--type", "7",        "--version",
                                                  "41",     "--serial", "39303132"};
inline const std::vector<std::string> kParamMeter{"--type", "5",        "--version",
                                                  "35",     "--serial", "36323137"};

using Strings = std::vector<std::string>;

inline Strings Join(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A sound table file, or a parameter file that asks no question on either
// protocol, for the meters above.
inline std::vector<std::uint8_t> SampleFile(bool table) {
    if (table) return sim::MakeTableFile();
    sim::ParamFileRecipe want;
    want.interfaceByte = 4;
    return sim::MakeParamFile(want);
}

// How often what occurs in text (lines of a given kind in the log).
inline std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

// Loose bound on anything that must end by a time-out: each reply byte may
// take one 1000 ms read time-out, and a busy machine must never fail a drill.
inline constexpr std::chrono::seconds kNoHang{15};

class PtyMeterFixture : public ::testing::Test {
protected:
    // Starts a simulated instrument (replacing one that runs) and leads port
    // 5 to its terminal.
    void StartMeter(std::vector<std::string> options) {
        StopMeter();
        options.push_back("--log");
        options.push_back(logPath);
        meter = std::make_unique<SimProcess>(FLOWMETER_SIM, options);
        port.SetLockFolders({dir.Path().string()});
        port.Map(kMeterPort, meter->Path());
    }

    // Stops the simulator, which must end cleanly: no crash and, in the
    // sanitizer build, no report.
    void StopMeter() {
        if (!meter) return;
        meter->Stop();
        EXPECT_TRUE(meter->EndedCleanly())
            << "flowmeter-sim ended with wait status " << meter->WaitStatus();
        meter.reset();
    }

    void TearDown() override { StopMeter(); }

    std::string WriteFile(const std::vector<std::uint8_t>& bytes,
                          const std::string& name = "load.bin") {
        std::string path = dir.File(name);
        sim::WriteFile(path, bytes);
        return path;
    }

    // Clicks the load button, picks the file and returns how long the click
    // took.
    std::chrono::steady_clock::duration Load(const std::string& path) {
        ui.files.push_back(path);
        return Timed([&] { loader.Load(); });
    }

    template <typename F>
    static std::chrono::steady_clock::duration Timed(F f) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        return std::chrono::steady_clock::now() - t0;
    }

    // The simulator's log: a line per byte, per image, per close.
    std::string Log() const {
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Whether the status line was painted with this text since the records
    // were last cleared.
    bool Showed(const char* text) const {
        return std::any_of(ui.painted.begin(), ui.painted.end(),
                           [&](const Painted& p) { return p.text == text; });
    }

    // The load ended as every load does: link ended, button enabled, arrow
    // cursor, and the given text.
    void ExpectEnded(const Painted& last) {
        EXPECT_FALSE(loader.Link().Connected);
        EXPECT_FALSE(loader.Link().PortOpen);
        EXPECT_TRUE(ui.loadEnabled);
        EXPECT_FALSE(ui.busy);
        EXPECT_TRUE(ui.fileErrors.empty());
        EXPECT_EQ(ui.Last(), last) << Log();
    }

    TempDir dir;
    std::string logPath = dir.File("sim.log");
    posix::MappedPortOps port;
    SteadyClock clock;
    ScriptedUi ui;
    Loader loader{port, ui, clock};
    std::unique_ptr<SimProcess> meter;
};

}  // namespace varnok::test
