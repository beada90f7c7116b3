#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace varnok::test {

// The status line of a load the instrument accepted.
inline const Painted kDone{kTextDone, StatusColour::Navy};

// One simulated instrument on port 1, the loader with a scripted window, and
// a folder for load files.
class LoadFixture : public ::testing::Test {
protected:
    // Attaches an instrument and runs discovery, as the window's first
    // activation does; records are cleared so that tests see the load only.
    void Connect(const sim::MeterConfig& config) {
        meter = std::make_unique<sim::FlowMeter>(config);
        line.Attach(1, *meter);
        loader.Connection();
        ASSERT_TRUE(loader.Link().Connected) << ui.text;
        meter->ClearRecords();
        ui.painted.clear();
        ui.cursorSettings.clear();
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir.File(name);
        sim::WriteFile(path, bytes);
        return path;
    }

    // Clicks the load button and picks the file.
    void Load(const std::string& path) {
        ui.files.push_back(path);
        loader.Load();
    }

    std::vector<sim::Exchange> Exchanges() const { return meter->ExchangeKinds(); }

    // The load ended as every load does (a file error excepted): link ended,
    // button enabled, normal cursor.
    void ExpectEnded(const Painted& last) {
        EXPECT_FALSE(loader.Link().Connected);
        EXPECT_FALSE(loader.Link().PortOpen);
        EXPECT_FALSE(line.IsAnyPortOpen());
        EXPECT_TRUE(ui.loadEnabled);
        EXPECT_FALSE(ui.busy);
        EXPECT_EQ(ui.Last(), last);
        EXPECT_TRUE(line.Violations().empty());
    }

    // The meter outlives the line it is attached to, and the line the loader,
    // which closes a port still open when it ends.
    std::unique_ptr<sim::FlowMeter> meter;
    sim::SimLine line;
    ScriptedUi ui;
    Loader loader{line, ui, line};
    TempDir dir;
};

}  // namespace varnok::test
