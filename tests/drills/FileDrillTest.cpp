// The load file changes between the file dialog and the open: deleted,
// truncated or made read-only by somebody else. The program says what is
// wrong, sends nothing, and the file is left as it was found.
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/PtyMeterFixture.h"

namespace varnok::test {
namespace {

// Bytes the meter has heard, by the lines of its log.
std::size_t BytesHeard(const std::string& log) { return CountOf(log, " in "); }

struct ChangeCase {
    const char* name;
    std::function<void(const std::string&)> change;
    std::function<void(const std::string&, const std::vector<std::uint8_t>&)>
        undo;               // null: the change stays
    std::string fileError;  // the box, when the file cannot be opened
    const char* status;     // otherwise the status line (red)
};

class FileChangedDrill : public PtyMeterFixture,
                         public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(FileChangedDrill, IsReportedAndNothingIsSent) {
    const ChangeCase& c = GetParam();
    StartMeter(kTableMeter);
    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.text;
    const std::size_t heardBefore = BytesHeard(Log());
    const auto file = sim::MakeTableFile();
    const std::string path = WriteFile(file);
    ui.onChosen = c.change;
    ui.painted.clear();

    Load(path);
    ui.onChosen = nullptr;
    EXPECT_EQ(BytesHeard(Log()), heardBefore) << "something was sent: " << Log();
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(ui.loadEnabled);

    if (!c.fileError.empty()) {
        // The box, and the link stays as it was: the next click goes to the
        // dialog at once and loads the file once it is sound again.
        EXPECT_EQ(ui.fileErrors, std::vector<std::string>{c.fileError});
        EXPECT_TRUE(loader.Link().Connected);
        EXPECT_TRUE(loader.Link().PortOpen);
        c.undo(path, file);
        ui.fileErrors.clear();
        ui.painted.clear();
        Load(path);
        EXPECT_FALSE(Showed(kTextWait)) << "the click scanned the ports again";
        ExpectEnded({kTextDone, StatusColour::Navy});
        EXPECT_EQ(sim::ReadFile(path), file);
    } else {
        ExpectEnded({c.status, StatusColour::Red});
    }
}

void Restore(const std::string& path, const std::vector<std::uint8_t>& file) {
    sim::WriteFile(path, file);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FileChangedDrill,
    ::testing::Values(
        ChangeCase{"Deleted", [](const std::string& p) { ::unlink(p.c_str()); }, Restore,
                   "File not found.", nullptr},
        ChangeCase{"MadeReadOnly", [](const std::string& p) { ::chmod(p.c_str(), 0444); },
                   [](const std::string& p, const std::vector<std::uint8_t>&) {
                       ::chmod(p.c_str(), 0644);
                   },
                   "File access denied.", nullptr},
        ChangeCase{"ReplacedByAFolder",
                   [](const std::string& p) {
                       ::unlink(p.c_str());
                       ::mkdir(p.c_str(), 0755);
                   },
                   [](const std::string& p, const std::vector<std::uint8_t>& file) {
                       ::rmdir(p.c_str());
                       sim::WriteFile(p, file);
                   },
                   "File access denied.", nullptr},
        ChangeCase{"TruncatedToNothing", [](const std::string& p) { ::truncate(p.c_str(), 0); },
                   nullptr, "", kTextWrongSize},
        ChangeCase{"TruncatedByHalf", [](const std::string& p) { ::truncate(p.c_str(), 138); },
                   nullptr, "", kTextWrongSize}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace varnok::test
