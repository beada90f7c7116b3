// varnok records: the journal's records listed with filters, as JSON and as
// CSV for spreadsheets, and each station's chain verified.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <nlohmann/json.hpp>

#include "ToolFixture.h"
#include "ToolMeters.h"
#include "sim/SampleFiles.h"
#include "tool/Outcomes.h"

namespace varnok::test {
namespace {

namespace es = tool::exit_status;
using tool::LoadRecord;

class RecordsCommand : public ToolFixture {
protected:
    // KeepRecords fills in the journal path and opener in env, so it has to come before the first
    // Run. The meter on port 1 has TableMeter's default type 7 and serial number 9012, which the
    // files made by LoadAs match.
    RecordsCommand() {
        journal = KeepRecords();
        Attach(1, TableMeter());
    }

    // Loads a table file under the given name on the given station.
    void LoadAs(const std::string& name, const std::string& station) {
        sim::TableFileRecipe r;
        // Type and serial number have to stay those of the attached meter: the bytes are the ASCII
        // digits 9, 0, 1, 2.
        r.type = 7;
        r.serial = {0x39, 0x30, 0x31, 0x32};
        ASSERT_EQ(Run({"load", Write(name, sim::MakeTableFile(r)), "--station", station}), es::Done)
            << Printed();
    }

    // Changes the journal file over a connection of its own, past the tool. Several statements may
    // be given, separated by semicolons; they run in order up to the first that fails. SQLite
    // allocates the error message, so it is released with sqlite3_free, which accepts null.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(journal.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message != nullptr ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }

    std::string journal;
};

TEST_F(RecordsCommand, ListsNewestFirstAsJsonWithTheRecordsFieldsAndWhatWaits) {
    LoadAs("first.tbl", "a");
    LoadAs("second.tbl", "b");
    ASSERT_EQ(Run({"records", "--json"}), es::Done) << Printed();
    // Run keeps only what was printed since the previous Run, so the output of the two loads does
    // not get into the JSON.
    const auto result = nlohmann::json::parse(outText);
    ASSERT_EQ(result["records"].size(), 2U);
    EXPECT_NE(result["records"][0]["file"].get<std::string>().find("second.tbl"),
              std::string::npos);
    EXPECT_EQ(result["records"][0]["serial"], 9012);
    // Neither load was followed by a sync, so both records still wait.
    EXPECT_EQ(result["pending"], 2);
    std::size_t count = 0;
    const char* const* names = tool::RecordFieldNames(count);
    // The equal size together with the lookups below rules out extra fields as well as missing
    // ones.
    ASSERT_EQ(result["records"][0].size(), count);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_TRUE(result["records"][0].contains(names[i])) << names[i];
    }

    ASSERT_EQ(Run({"records", "--station", "a", "--json"}), es::Done);
    const auto onlyA = nlohmann::json::parse(outText);
    ASSERT_EQ(onlyA["records"].size(), 1U);
    EXPECT_EQ(onlyA["records"][0]["station"], "a");

    ASSERT_EQ(Run({"records", "--serial", "9012"}), es::Done);
    EXPECT_NE(outText.find("2 records"), std::string::npos) << outText;
    // A filter that matches nothing is still a success, with an empty array.
    ASSERT_EQ(Run({"records", "--serial", "9013", "--json"}), es::Done);
    EXPECT_TRUE(nlohmann::json::parse(outText)["records"].empty());
    ASSERT_EQ(Run({"records", "--outcome", "failed", "--json"}), es::Done);
    EXPECT_TRUE(nlohmann::json::parse(outText)["records"].empty());
}

TEST_F(RecordsCommand, CsvNeverLetsASpreadsheetEvaluateAField) {
    LoadAs("=cmd()+1.tbl", "@station");
    ASSERT_EQ(Run({"records", "--csv"}), es::Done) << Printed();
    EXPECT_EQ(outText.rfind("id,batch,station,operator,started,", 0), 0U) << outText;
    // The apostrophe put before @ makes a spreadsheet take the field as text.
    EXPECT_NE(outText.find(",\"'@station\","), std::string::npos) << outText;
    // The file's name as given is a path; one that begins with = is shown as text.
    const std::string named = dir.File("=cmd()+1.tbl");
    // The path starts with the folder, so its = is not the first character and the field stays as
    // it is, without an apostrophe.
    EXPECT_NE(outText.find("\"" + named + "\""), std::string::npos) << outText;
    // A field could begin with = bare or inside quotes, so both forms are looked for after a
    // comma.
    EXPECT_EQ(outText.find(",="), std::string::npos) << outText;
    EXPECT_EQ(outText.find(",\"="), std::string::npos) << outText;
}

TEST_F(RecordsCommand, VerifyNamesTheFirstRecordAlteredOrRemoved) {
    for (int i = 0; i < 3; ++i) LoadAs("t" + std::to_string(i) + ".tbl", "a");
    ASSERT_EQ(Run({"records", "verify"}), es::Done) << Printed();
    EXPECT_NE(outText.find("3 records, the chain holds"), std::string::npos) << outText;

    const std::vector<LoadRecord> records = Records(journal);  // newest first
    ASSERT_EQ(records.size(), 3U);
    // The middle one of three records is altered, so verify has to find the break inside the
    // chain, not at an end. The trigger is dropped before the update, in the same call. The serial
    // number goes from 9012 to 1.
    Sql("DROP TRIGGER records_finished_never_changed; UPDATE records SET serial = 1 WHERE id = '" +
        records[1].id + "'");
    // A broken chain gives a failing status, yet the JSON still arrives whole on standard output,
    // while the sentence for the reader goes to the error stream.
    EXPECT_NE(Run({"records", "verify", "--json"}), es::Done);
    const auto result = nlohmann::json::parse(outText);
    EXPECT_EQ(result["outcome"], "broken");
    EXPECT_EQ(result["stations"][0]["record"], records[1].id);
    EXPECT_EQ(result["stations"][0]["break"], "altered");
    EXPECT_NE(errText.find(records[1].id + " was altered"), std::string::npos) << errText;
}

TEST_F(RecordsCommand, SyncAndInitNeedAServer) {
    EXPECT_EQ(Run({"records", "sync"}), es::Usage) << Printed();
    EXPECT_NE(errText.find("--server"), std::string::npos) << errText;
    EXPECT_EQ(Run({"records", "init"}), es::Usage) << Printed();
    // The rest are refused for their arguments: a filter given to verify, an unknown subcommand, a
    // word that is no date, an outcome that is not accepted (failed is, above), and two output
    // formats at once.
    EXPECT_EQ(Run({"records", "verify", "--serial", "1"}), es::Usage) << Printed();
    EXPECT_EQ(Run({"records", "purge"}), es::Usage) << Printed();
    EXPECT_EQ(Run({"records", "--since", "yesterday"}), es::Usage) << Printed();
    EXPECT_EQ(Run({"records", "--outcome", "done"}), es::Usage) << Printed();
    EXPECT_EQ(Run({"records", "--json", "--csv"}), es::Usage) << Printed();
}

}  // namespace
}  // namespace varnok::test
