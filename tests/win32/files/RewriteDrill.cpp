// The rewrite of a type-1 table file for a type-7 instrument, through the
// Win32 file layer, when the system takes only part of the rewritten bytes:
// the load stops with "Disk full." and the file is left exactly as it was.
// run_rewrite_drill.sh runs the two steps: the file is made without limits,
// then loaded under a file size limit (250 bytes, inside the rewritten bytes
// 244 to 276), which makes the write fall short for real.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "loading/Loader.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"
#include "support/ScriptedUi.h"

namespace varnok::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes TypeOneFile() {
    sim::TableFileRecipe want;
    want.type = 1;
    want.serial = {0, 0, 0, 0};
    return sim::MakeTableFile(want);
}

std::string DrillFile() {
    const char* path = std::getenv("VARNOK_DRILL_FILE");
    if (path == nullptr) ADD_FAILURE() << "run through run_rewrite_drill.sh";
    return path ? path : "";
}

Bytes Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(RewriteDrill, MakeTheFile) {
    std::ofstream out(DrillFile(), std::ios::binary | std::ios::trunc);
    const Bytes file = TypeOneFile();
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    out.close();
    ASSERT_TRUE(out.good());
}

TEST(RewriteDrill, ShortWriteLeavesTheFileAsItWas) {
    const std::string path = DrillFile();
    ASSERT_EQ(Read(path), TypeOneFile());

    sim::MeterConfig config;
    config.type = 7;
    config.version = 41;
    config.serial = {0, 0, 0, 0};  // no serial number: the type is not compared
    sim::FlowMeter meter(config);
    sim::SimLine line;
    line.Attach(1, meter);
    ScriptedUi ui;
    Loader loader{line, ui, line};
    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.text;

    ui.files.push_back(path);
    loader.Load();
    EXPECT_EQ(ui.fileErrors, std::vector<std::string>{"Disk full."});
    EXPECT_EQ(Read(path), TypeOneFile()) << "the file was left half-rewritten";
    EXPECT_EQ(meter.DataBytesTaken(), 0u) << "a table byte left";
    EXPECT_TRUE(loader.Link().Connected);
}

}  // namespace
}  // namespace varnok::test
