// A click of the window's load button through the core (Loader::Load): the
// scan before the dialog, the file's size choosing the load, the boxes of
// file errors; on the simulated line with a scripted window.
#include <gtest/gtest.h>

#include <filesystem>

#include "LoadFixture.h"
#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using sim::Exchange;

class LoadCommand : public LoadFixture {
protected:
    void SetUp() override { Connect(sim::MeterConfig{}); }
    std::string GoodTable() { return Write("good.tbl", sim::MakeTableFile()); }
    // Discovery opens port 1 with each scan.
    std::size_t Scans() const {
        std::size_t n = 0;
        for (int p : line.OpenPorts()) n += p == 1;
        return n;
    }
};

TEST_F(LoadCommand, CancelledDialogClearsTheStatusAndEndsTheLink) {
    ui.StatusShow("x", StatusColour::Red);
    ui.files.push_back(std::nullopt);
    loader.Load();
    ExpectEnded({"", StatusColour::Red});  // colour unchanged
    EXPECT_TRUE(meter->Received().empty());

    // The next click searches the ports again before the dialog opens.
    const std::size_t scans = Scans();
    Load(GoodTable());
    EXPECT_EQ(Scans(), scans + 1);
    ExpectEnded({kTextDone, StatusColour::Navy});
}

TEST_F(LoadCommand, EveryClickAfterASuccessfulLoadSearchesAgain) {
    Load(GoodTable());
    ExpectEnded({kTextDone, StatusColour::Navy});
    const std::size_t scans = Scans();
    Load(GoodTable());
    EXPECT_EQ(Scans(), scans + 1);
    EXPECT_EQ(ui.painted.at(ui.painted.size() - 3), (Painted{kTextWait, StatusColour::Navy}));
    ExpectEnded({kTextDone, StatusColour::Navy});
}

TEST_F(LoadCommand, ClickWithNoInstrumentStopsAfterDiscovery) {
    ui.files.push_back(std::nullopt);
    loader.Load();  // cancelled: the link is ended
    line.SetPort(1, sim::PortState::Missing);
    loader.Load();  // discovery finds nothing, so no dialog
    EXPECT_EQ(ui.dialogsShown, 1);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));
    EXPECT_FALSE(ui.loadEnabled);
}

// The file's exact size and what the instrument accepts choose the load;
// every other size is refused before the instrument is told anything.
enum class Instrument { Table, Param };

struct SizeCase {
    const char* name;
    Instrument instrument;
    std::vector<std::uint8_t> (*makeFile)();
    bool loads;
};

std::vector<std::uint8_t> ParamFile() { return sim::MakeParamFile(); }
std::vector<std::uint8_t> TableFile() { return sim::MakeTableFile(); }
template <std::vector<std::uint8_t> (*Make)(), int Change>
std::vector<std::uint8_t> Resized() {
    std::vector<std::uint8_t> f = Make();
    f.resize(static_cast<std::size_t>(static_cast<long>(f.size()) + Change), 0x5A);
    return f;
}

class FileSize : public LoadFixture, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(FileSize, ChoosesTheLoadOrRefusesTheFile) {
    const SizeCase& c = GetParam();
    sim::MeterConfig config;  // a type-7 table instrument
    if (c.instrument == Instrument::Param) {
        config.type = 5;
        config.version = 35;
        config.serial = {0x36, 0x32, 0x31, 0x37};  // 6217, as the sample parameter file
    }
    Connect(config);
    const auto bytes = c.makeFile();
    const std::string path = Write("load.bin", bytes);
    Load(path);

    EXPECT_TRUE(ui.fileErrors.empty()) << ui.fileErrors.front();
    if (c.loads) {
        ASSERT_EQ(meter->Images().size(), 1u);
        EXPECT_EQ(meter->Images()[0].bytes, bytes);
        ExpectEnded({kTextDone, StatusColour::Navy});
    } else {
        EXPECT_TRUE(meter->Received().empty()) << "the instrument was told something";
        ExpectEnded({kTextWrongSize, StatusColour::Red});
    }
    EXPECT_EQ(sim::ReadFile(path), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, FileSize,
    ::testing::Values(
        SizeCase{"ParamInstrument50", Instrument::Param, ParamFile, true},
        SizeCase{"ParamInstrument49", Instrument::Param, Resized<ParamFile, -1>, false},
        SizeCase{"ParamInstrument51", Instrument::Param, Resized<ParamFile, 1>, false},
        SizeCase{"ParamInstrument100", Instrument::Param, Resized<ParamFile, 50>, false},
        SizeCase{"ParamInstrument1", Instrument::Param, Resized<ParamFile, -49>, false},
        SizeCase{"ParamInstrumentEmpty", Instrument::Param, Resized<ParamFile, -50>, false},
        SizeCase{"ParamInstrument276", Instrument::Param, TableFile, false},
        SizeCase{"TableInstrument276", Instrument::Table, TableFile, true},
        SizeCase{"TableInstrument275", Instrument::Table, Resized<TableFile, -1>, false},
        SizeCase{"TableInstrument277", Instrument::Table, Resized<TableFile, 1>, false},
        SizeCase{"TableInstrument50", Instrument::Table, ParamFile, false},
        SizeCase{"TableInstrumentEmpty", Instrument::Table, Resized<TableFile, -276>, false}),
    varnok::test::NameByName());

// After a file error the box shows, the link stays connected, the cursor is
// the arrow, and the next click opens the dialog at once.
class FileErrors : public LoadCommand {
protected:
    void ExpectFileError(const std::string& text) {
        EXPECT_EQ(ui.fileErrors, (std::vector{text}));
        EXPECT_TRUE(loader.Link().Connected);
        EXPECT_TRUE(line.IsAnyPortOpen());
        EXPECT_FALSE(ui.busy);
        line.SleepUs(5'000'000);  // the user reads the box
        const std::size_t scans = Scans();
        Load(GoodTable());
        EXPECT_EQ(Scans(), scans) << "no new discovery after a file error";
        ExpectEnded({kTextDone, StatusColour::Navy});
    }
};

TEST_F(FileErrors, MissingFile) {
    Load(dir.File("no-such-file.tbl"));
    ExpectFileError("File not found.");
}

TEST_F(FileErrors, ReadOnlyFileWhateverItsSize) {
    const std::string path = Write("ro.bin", {1, 2, 3});
    namespace fs = std::filesystem;
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    Load(path);
    ExpectFileError("File access denied.");
}

TEST_F(FileErrors, FileInAFolderThatCannotBeEntered) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.Path() / "locked");
    const std::string path = dir.File("locked/t.tbl");
    sim::WriteFile(path, sim::MakeTableFile());
    fs::permissions(dir.Path() / "locked", fs::perms::none);
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir.Path() / "locked", ec)) {
        (void)entry;
        GTEST_SKIP() << "this user enters any folder (root, or a system without folder "
                        "permissions)";
    }
    Load(path);
    ExpectFileError("File access denied.");
}

TEST_F(FileErrors, FolderChosenInsteadOfAFile) {
    Load(dir.Path().string());
    EXPECT_EQ(ui.fileErrors, std::vector<std::string>{"File access denied."});
    EXPECT_TRUE(loader.Link().Connected);
}

TEST_F(FileErrors, FileShrunkUnderTheProgram) {
    // The instrument's scale differs, so a question is open while the file
    // is cut short; the re-read before the transfer then fails.
    meter->Config().scale = 1;
    const std::string path = Write("t.tbl", sim::MakeTableFile());
    ui.answers = {Answer::Yes, Answer::No};  // erase the counters, do not cancel
    std::error_code cut;
    ui.onAsk = [&](const std::string&) { std::filesystem::resize_file(path, 100, cut); };
    Load(path);
    if (cut) {
        // Where the file layer keeps the open load file from other writers
        // (Windows), nobody can cut it short: the load goes through whole.
        EXPECT_EQ(sim::ReadFile(path).size(), 276u);
        EXPECT_TRUE(ui.fileErrors.empty());
        ExpectEnded({kTextDone, StatusColour::Navy});
        return;
    }
    EXPECT_EQ(meter->DataBytesTaken(), 0u);
    meter->Config().scale = 0;  // the follow-up load asks nothing
    ui.onAsk = nullptr;
    ExpectFileError("Read beyond end of file.");
}

}  // namespace
}  // namespace varnok::test
