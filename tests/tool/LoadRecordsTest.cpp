// varnok load keeps a record of every attempt in the journal: begun before
// the file's first byte, finished with how the attempt ended.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ToolFixture.h"
#include "ToolMeters.h"
#include "loading/LoadTexts.h"
#include "sim/SampleFiles.h"
#include "support/CaseNames.h"
#include "tool/Outcomes.h"
#include "tool/Sha256.h"
#include "tool/records/ChainCheck.h"

namespace varnok::test {
namespace {

namespace es = tool::exit_status;
using tool::LoadRecord;
using tool::RecordOutcome;

// Runs the load command against simulated meters and compares what the journal kept with what was
// printed, sent and returned. A test attaches a meter if it needs one, writes the table file, then
// calls Run and reads the journal back with Records. One parameterized test checks the fields of
// the record for several ways a load can end. The others check which journal and station are used,
// an unusable journal, and the links between successive records.
class LoadRecords : public ToolFixture {
protected:
    LoadRecords() { journal = KeepRecords(); }
    std::string journal;
};

struct RecordCase {
    const char* what;
    // With nullopt no meter is attached, and the record's port, device and type must then stay
    // empty.
    std::optional<sim::MeterConfig> meter;
    std::vector<std::uint8_t> file;
    std::vector<std::string> options;
    RecordOutcome outcome;
    int exitStatus;
    bool sent;  // bytes of the file went to the meter
    const char* status;
};

std::vector<RecordCase> RecordCases() {
    sim::MeterConfig cut = TableMeter();
    // Silence after the start means bytes have already gone out, so this attempt fails and still
    // has a hash of what was sent.
    cut.silentAfterStart = true;
    // A meter of another scale: the load asks first.
    sim::MeterConfig otherScale = TableMeter();
    otherScale.version = 40;
    // The option --no answers the question this scale raises, so the load ends as Declined with
    // nothing sent.
    otherScale.scale = 2;
    return {
        {"loaded", TableMeter(), TableFile(), {}, RecordOutcome::Loaded, es::Done, true, kTextDone},
        {"refused types differ",
         TableMeter(),
         TableFile(kS9012, 0, 8),
         {},
         RecordOutcome::Refused,
         es::FileRefused,
         false,
         kTextTypeMismatch},
        {"declined",
         otherScale,
         TableFile(),
         {"--no"},
         RecordOutcome::Declined,
         es::Declined,
         false,
         kTextTableNotLoaded},
        {"failed the line fell silent",
         cut,
         TableFile(),
         {},
         RecordOutcome::Failed,
         es::LinkLost,
         true,
         kTextTableLinkLost},
        {"failed no meter",
         std::nullopt,
         TableFile(),
         {},
         RecordOutcome::Failed,
         es::NoInstrument,
         false,
         kTextNotConnected},
    };
}

class LoadRecordOf : public LoadRecords, public ::testing::WithParamInterface<RecordCase> {};

// Each case must leave exactly one record, whatever the exit status. The fields common to all
// cases are compared first, then those that depend on a meter being there and on bytes having been
// sent.
TEST_P(LoadRecordOf, EachOutcomeOfALoadIsRecordedWithItsFields) {
    const RecordCase& c = GetParam();
    if (c.meter) Attach(3, *c.meter);
    const std::string file = Write("9012.tbl", c.file);
    std::vector<std::string> args = {"load", file, "--operator", "ivanova", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    EXPECT_EQ(Run(args), c.exitStatus) << Printed();
    const std::vector<LoadRecord> records = Records(journal);
    ASSERT_EQ(records.size(), 1U) << "one record per attempt";
    const LoadRecord& r = records.front();
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.exitStatus, c.exitStatus);
    // A case with a null status leaves the text unchecked.
    if (c.status != nullptr) EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.station, "bench-test");
    EXPECT_EQ(r.operatorName, "ivanova");
    EXPECT_FALSE(r.batch);
    EXPECT_EQ(r.file, file);
    EXPECT_EQ(r.kind, "table");
    EXPECT_EQ(r.fileSha256, tool::Sha256Hex(c.file));
    // Both times are text of one fixed-width UTC form, so comparing the strings compares the
    // times. An unset end fails before it is dereferenced.
    EXPECT_TRUE(r.ended && *r.ended >= r.started);
    // The stored hash is optional, and an empty one never equals a string, so this also demands
    // that a hash was kept.
    EXPECT_EQ(r.hash, tool::RecordHash(r));
    if (c.meter) {
        EXPECT_EQ(r.port, 3);
        EXPECT_EQ(r.device, "COM3");
        EXPECT_EQ(r.type, 7);
        EXPECT_EQ(r.version, c.meter->version);
    } else {
        EXPECT_FALSE(r.port || r.device || r.type);
    }
    if (c.sent) {
        // Exactly what the meter received.
        ASSERT_FALSE(meters.back()->Images().empty());
        // This hash is taken from the image the meter holds, apart from the hash of the file on
        // disk.
        EXPECT_EQ(r.sentSha256, tool::Sha256Hex(meters.back()->Images().back().bytes));
    } else {
        EXPECT_FALSE(r.sentSha256);
    }
    EXPECT_EQ(r.declinedQuestion.has_value(), c.outcome == RecordOutcome::Declined);
    // --json tells the record as it was kept.
    const auto result = nlohmann::json::parse(outText);
    EXPECT_EQ(result["record"]["id"], r.id);
    EXPECT_EQ(result["record"]["hash"], *r.hash);
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LoadRecordOf, ::testing::ValuesIn(RecordCases()), NameByWhat());

TEST_F(LoadRecords, AJournalThatCannotBeUsedStopsTheLoadBeforeAnyPort) {
    Attach(1, TableMeter());
    const std::string file = Write("9012.tbl", TableFile());
    // The file exists but its 4096 bytes are no SQLite database, so opening fails on the content
    // and not on a missing path.
    const std::string notADatabase = dir.WriteFile("junk.sqlite", std::string(4096, 'j'));
    EXPECT_EQ(Run({"load", file, "--journal", notADatabase, "--json"}), es::NoJournal) << Printed();
    EXPECT_TRUE(line.OpenPorts().empty());
    EXPECT_NE(errText.find("--no-record"), std::string::npos) << errText;
    EXPECT_NE(outText.find("\"outcome\":\"journal_error\""), std::string::npos) << outText;
    // The same through VARNOK_JOURNAL.
    env.variable = [&](const char* name) -> std::optional<std::string> {
        // The lambda refers to a local string, so it may only be called while this test runs.
        if (std::string(name) == "VARNOK_JOURNAL") return notADatabase;
        return std::nullopt;
    };
    EXPECT_EQ(Run({"load", file}), es::NoJournal) << Printed();
    EXPECT_TRUE(line.OpenPorts().empty());

    // --no-record loads without one, and says so.
    EXPECT_EQ(Run({"load", file, "--no-record"}), es::Done) << Printed();
    // VARNOK_JOURNAL still names the junk file here, so the load succeeds only because --no-record
    // passes over it.
    EXPECT_NE(outText.find("--no-record"), std::string::npos) << outText;
    EXPECT_TRUE(Records(journal).empty());
}

TEST_F(LoadRecords, StationAndJournalComeFromTheOptionsOrTheEnvironment) {
    Attach(1, TableMeter());
    const std::string file = Write("9012.tbl", TableFile());
    const std::string other = dir.File("other.sqlite");
    env.variable = [&](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "VARNOK_STATION") return std::string("from-variable");
        if (std::string(name) == "VARNOK_JOURNAL") return other;
        return std::nullopt;
    };
    ASSERT_EQ(Run({"load", file}), es::Done) << Printed();
    // Both variables are still set, so this run shows that the options win over them.
    ASSERT_EQ(Run({"load", file, "--station", "from-option", "--journal", journal}), es::Done);
    // Counted after both runs: a second record here would mean that --journal was ignored.
    ASSERT_EQ(Records(other).size(), 1U);
    EXPECT_EQ(Records(other).front().station, "from-variable");
    EXPECT_EQ(Records(other).front().operatorName, "tester");
    ASSERT_EQ(Records(journal).size(), 1U);
    EXPECT_EQ(Records(journal).front().station, "from-option");
}

TEST_F(LoadRecords, SuccessiveLoadsFormTheStationsChain) {
    Attach(1, TableMeter());
    const std::string file = Write("9012.tbl", TableFile());
    // The same file loaded three times gives three records; repeats are not merged.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Run({"load", file}), es::Done) << Printed();
    std::string error;
    auto open = records::OpenSqliteJournal(journal, error);
    ASSERT_NE(open, nullptr) << error;
    auto chains = open->Chains(error);
    ASSERT_TRUE(chains) << error;
    ASSERT_EQ(chains->size(), 3U);
    EXPECT_FALSE((*chains)[0].previous);
    // The second record carries the hash of the first. The link from the third to the second is
    // left to CheckChains below.
    EXPECT_EQ((*chains)[1].previous, (*chains)[0].hash);
    EXPECT_TRUE(tool::CheckChains(*chains).empty());
}

}  // namespace
}  // namespace varnok::test
