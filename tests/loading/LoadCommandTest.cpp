#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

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
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    Load(path);
    ExpectFileError("File access denied.");
}

TEST_F(FileErrors, FileInAFolderThatCannotBeEntered) {
    if (geteuid() == 0) GTEST_SKIP() << "root enters any folder";
    std::filesystem::create_directory(dir.Path() / "locked");
    const std::string path = (dir.Path() / "locked" / "t.tbl").string();
    sim::WriteFile(path, sim::MakeTableFile());
    ASSERT_EQ(chmod((dir.Path() / "locked").c_str(), 0), 0);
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
    ui.onAsk = [&](const std::string&) { ASSERT_EQ(truncate(path.c_str(), 100), 0); };
    Load(path);
    EXPECT_EQ(meter->DataBytesTaken(), 0u);
    meter->Config().scale = 0;  // the follow-up load asks nothing
    ui.onAsk = nullptr;
    ExpectFileError("Read beyond end of file.");
}

}  // namespace
}  // namespace varnok::test
