#include <gtest/gtest.h>

#include <filesystem>

#include "LoadFixture.h"
#include "device/Discovery.h"
#include "loading/LoadTexts.h"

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
    loader.btnLoadClick();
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
    loader.btnLoadClick();  // cancelled: the link is ended
    line.SetPort(1, sim::PortState::Missing);
    loader.btnLoadClick();  // discovery finds nothing, so no dialog
    EXPECT_EQ(ui.dialogsShown, 1);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));
    EXPECT_FALSE(ui.loadEnabled);
}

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
