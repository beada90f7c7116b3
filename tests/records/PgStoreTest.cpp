// The shared server keeps records as they were pushed: tables made once and
// safely again, every record once however often it is pushed, listings by
// each filter, chains that hash as they did, and no change or deletion.
#include <algorithm>

#include "PgServerFixture.h"
#include "PgTestRecords.h"

namespace varnok::test {
namespace {

using tool::RecordOutcome;

// Two stations' chains; three records start at the same moment, so that
// the order of equal times (by id) shows.
std::vector<tool::LoadRecord> TwoStations() {
    // Several tests call this function again to get the expected records, so it has to give the
    // same ones on each call. The result has bench-a before bench-b, the order in which Chains is
    // expected to return them.
    std::vector<tool::LoadRecord> a{
        FinishedRecord({"a1", "bench-a", "2026-01-10T08:00:00.000Z", 1001, "t7.tbl"}),
        FinishedRecord(
            {"a2", "bench-a", "2026-01-11T09:30:00.000Z", 1002, "p.par", RecordOutcome::Failed}),
        FinishedRecord(
            {"a3", "bench-a", "2026-01-12T00:00:00.000Z", 1001, "t7.tbl", RecordOutcome::Refused}),
    };
    // The file name of b1 holds quotes and an SQL statement, and comes back unchanged only if it
    // is passed as data. b2 has no serial and b3 no file, so absent values are stored and filtered
    // too.
    std::vector<tool::LoadRecord> b{
        FinishedRecord({"b1", "bench-b", "2026-01-11T12:00:00.000Z", 1003,
                        "O'Brien\"; DROP TABLE varnok_records;--.tbl"}),
        FinishedRecord({"b2", "bench-b", "2026-01-12T00:00:00.000Z", std::nullopt, "t7.tbl",
                        RecordOutcome::Skipped}),
        FinishedRecord({"b3", "bench-b", "2026-01-12T00:00:00.000Z", 1001, std::nullopt,
                        RecordOutcome::Declined}),
    };
    // The stations are chained separately before they are joined, so that b1 starts a chain of its
    // own instead of following a3.
    ChainRecords(a);
    ChainRecords(b);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A filter, set member by member.
struct Filter : tool::RecordFilter {
    // Like the setters below, returns the filter itself, so that conditions can be strung together
    // in one expression.
    Filter& Serial(int value) {
        serial = value;
        return *this;
    }
    Filter& File(const std::string& value) {
        file = value;
        return *this;
    }
    Filter& Since(const std::string& value) {
        since = value;
        return *this;
    }
    Filter& Until(const std::string& value) {
        until = value;
        return *this;
    }
    Filter& Station(const std::string& value) {
        station = value;
        return *this;
    }
    Filter& Outcome(RecordOutcome value) {
        outcome = value;
        return *this;
    }
};

// Lists without a filter. A failed listing is recorded as a test failure and gives an empty
// vector; the ASSERT macros cannot be used here, as they return without a value.
std::vector<tool::LoadRecord> ListAll(tool::RecordSource& source) {
    std::string error;
    std::optional<std::vector<tool::LoadRecord>> records = source.List({}, error);
    EXPECT_TRUE(records) << error;
    return records.value_or(std::vector<tool::LoadRecord>{});
}

TEST_F(PgServerTest, InitTwiceKeepsTablesRecordsAndTheRefusal) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::string error;
    ASSERT_TRUE(admin->Push(TwoStations(), error)) << error;
    ASSERT_TRUE(admin->Init(error)) << error;
    // Reads as one row, of version 1. A second Init that added its own row would give 2:1.
    EXPECT_EQ(Value("SELECT count(*) || ':' || min(version) FROM varnok_schema"), "1:1");
    EXPECT_EQ(Texts(ListAll(*admin)).size(), TwoStations().size());
    // Exec returns the error text, empty on success, so a text here means that the refusal of
    // deletions outlived the second Init.
    EXPECT_NE(Exec("DELETE FROM varnok_records"), "");
    EXPECT_EQ(Value("SELECT count(*) FROM varnok_records"), std::to_string(TwoStations().size()));
}

TEST_F(PgServerTest, ListTakesWhatEachFilterSays) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::string error;
    ASSERT_TRUE(admin->Push(TwoStations(), error)) << error;

    struct Case {
        const char* name;
        // A Filter is cut down to its base when copied in here; nothing is lost, because it adds
        // functions but no fields.
        tool::RecordFilter filter;
        std::vector<std::string> ids;  // newest first, equal times by id
    };
    // a3, b2 and b3 all start at midnight on the 12th and so are ordered by id, ahead of b1, a2
    // and a1. A bare date counts as its midnight: "a day" takes b1 and a2 and leaves out the three
    // that start exactly at its end. The "%" cases would find records if the value were matched as
    // a pattern. A record without a serial or file is not found by a filter on that field, as b2
    // and b3 show.
    const std::vector<Case> cases{
        {"none", Filter(), {"a3", "b2", "b3", "b1", "a2", "a1"}},
        {"serial", Filter().Serial(1001), {"a3", "b3", "a1"}},
        {"serial nobody has", Filter().Serial(9999), {}},
        {"file", Filter().File("t7.tbl"), {"a3", "b2", "a1"}},
        {"file with quotes", Filter().File("O'Brien\"; DROP TABLE varnok_records;--.tbl"), {"b1"}},
        {"file, no pattern", Filter().File("t7%"), {}},
        {"since, inclusive", Filter().Since("2026-01-11T12:00:00.000Z"), {"a3", "b2", "b3", "b1"}},
        {"until, exclusive", Filter().Until("2026-01-12T00:00:00.000Z"), {"b1", "a2", "a1"}},
        {"a day", Filter().Since("2026-01-11").Until("2026-01-12"), {"b1", "a2"}},
        {"station", Filter().Station("bench-b"), {"b2", "b3", "b1"}},
        {"station, no pattern", Filter().Station("bench-%"), {}},
        {"outcome", Filter().Outcome(RecordOutcome::Loaded), {"b1", "a1"}},
        {"serial and station", Filter().Serial(1001).Station("bench-a"), {"a3", "a1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::vector<tool::LoadRecord>> listed = admin->List(c.filter, error);
        ASSERT_TRUE(listed) << error;
        EXPECT_EQ(Ids(*listed), c.ids);
    }
}

TEST_F(PgServerTest, RecordsComeBackFieldForFieldAndChainsHashAsTheyDid) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::vector<tool::LoadRecord> pushed = TwoStations();
    std::string error;
    // Pushed newest first: the server orders the chains itself.
    ASSERT_TRUE(admin->Push({pushed.rbegin(), pushed.rend()}, error)) << error;

    const std::optional<std::vector<tool::LoadRecord>> chains = admin->Chains(error);
    ASSERT_TRUE(chains) << error;
    // Compares every field in the JSON as well as the place in the chain, in the order of
    // TwoStations although the push was reversed.
    EXPECT_EQ(Texts(*chains), Texts(pushed));
    for (std::size_t i = 0; i < chains->size(); ++i) {
        const tool::LoadRecord& r = (*chains)[i];
        // The hash is worked out anew from the fields as they came back. An absent hash becomes an
        // empty text, so it fails the comparison instead of being read.
        EXPECT_EQ(tool::RecordHash(r), r.hash.value_or("")) << r.id;
        // The first record of a chain has no predecessor to compare. Without this check b1 would
        // be held against a3 of the other station, and the first element would read before the
        // start of the vector.
        if (r.chainSeq > 1) {
            EXPECT_EQ(r.previous, (*chains)[i - 1].hash) << r.id;
        }
    }
}

// Pushes a mixture of known, new and altered records. The new one must be added, and the altered
// one must neither fail the push nor replace what the server holds.
TEST_F(PgServerTest, EveryRecordOnceHoweverOftenPushedAndAsFirstPushed) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::vector<tool::LoadRecord> records = TwoStations();
    std::string error;
    ASSERT_TRUE(admin->Push(records, error)) << error;
    // Again, with one new record and one the server has in another version.
    std::vector<tool::LoadRecord> again = records;
    again.push_back(FinishedRecord({"a4", "bench-a", "2026-01-13T00:00:00.000Z", 1004, "x.tbl"}));
    // a4 is linked by hand behind a3, which is records[2] at place 3. The hash is taken last, when
    // the other fields are final.
    again.back().chainSeq = 4;
    again.back().previous = records[2].hash;
    again.back().hash = tool::RecordHash(again.back());
    // The id and the stored hash stay those of a1; only the status differs. The expected records
    // come from the untouched vector, so the server has to keep the first version.
    again[0].status = "edited afterwards";
    ASSERT_TRUE(admin->Push(again, error)) << error;

    records.push_back(again.back());
    // Moves a4 from the end to behind a3, where Chains returns it: "bench-aa4" sorts before
    // "bench-bb1". Sorting by id is enough within a station because the ids here rise with the
    // places.
    std::sort(records.begin(), records.end(),
              [](const auto& x, const auto& y) { return x.station + x.id < y.station + y.id; });
    const std::optional<std::vector<tool::LoadRecord>> chains = admin->Chains(error);
    ASSERT_TRUE(chains) << error;
    EXPECT_EQ(Texts(*chains), Texts(records));
}

// Exec runs as the superuser, whom PostgreSQL's privileges do not stop, so the refusal has to come
// from the database's own rules and not from a missing GRANT.
TEST_F(PgServerTest, ServerRefusesToChangeOrDeleteARecord) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::string error;
    ASSERT_TRUE(admin->Push(TwoStations(), error)) << error;
    // Covers a change to one row, to every row, a deletion and TRUNCATE. The last needs its own
    // protection, since PostgreSQL does not fire DELETE triggers for it.
    for (const char* change :
         {"UPDATE varnok_records SET status = 'edited' WHERE id = 'a2'",
          "UPDATE varnok_records SET hash = previous", "DELETE FROM varnok_records WHERE id = 'b3'",
          "TRUNCATE varnok_records"}) {
        SCOPED_TRACE(change);
        EXPECT_NE(Exec(change).find("never changed or deleted"), std::string::npos);
    }
    const std::optional<std::vector<tool::LoadRecord>> chains = admin->Chains(error);
    ASSERT_TRUE(chains) << error;
    EXPECT_EQ(Texts(*chains), Texts(TwoStations()));
}

TEST_F(PgServerTest, RecordTheServerCannotTakeIsRefusedAndNothingOfItsPushStored) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    struct Case {
        const char* name;
        // A plain function pointer is enough, as the lambdas below capture nothing.
        void (*spoil)(tool::LoadRecord&);
        const char* says;
    };
    // Each case breaks one rule for a storable record. The NUL is appended as a single character
    // because a string literal added to the text would end at it; PostgreSQL's text type cannot
    // hold one.
    const std::vector<Case> cases{
        {"unfinished",
         [](tool::LoadRecord& r) {
             r.outcome = RecordOutcome::Unfinished;
             r.ended.reset();
             r.exitStatus.reset();
             r.hash.reset();
         },
         "is unfinished"},
        {"no hash", [](tool::LoadRecord& r) { r.hash.reset(); }, "has no hash"},
        {"no place in the chain", [](tool::LoadRecord& r) { r.chainSeq = 0; }, "has no place"},
        {"a NUL in a text",
         [](tool::LoadRecord& r) {
             r.status = "Отказ";
             r.status += '\0';
             r.status += "после";
         },
         "holds a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<tool::LoadRecord> records = TwoStations();
        // Only the last record, b3, is spoiled. Five good ones stand before it, so a count of 0
        // shows that the whole push was dropped, and it also leaves the table empty for the next
        // case.
        c.spoil(records.back());
        std::string error;
        EXPECT_FALSE(admin->Push(records, error));
        EXPECT_NE(error.find("the record b3 " + std::string(c.says)), std::string::npos) << error;
        EXPECT_EQ(Value("SELECT count(*) FROM varnok_records"), "0");
    }
}

// Here the ids are new but the places are taken. That must be an error, unlike a repeated id,
// which is passed over.
TEST_F(PgServerTest, AnotherRecordAtATakenPlaceOfAChainStoresNothingOfItsPush) {
    const auto admin = InitedAsAdmin();
    ASSERT_NE(admin, nullptr);
    std::vector<tool::LoadRecord> records = TwoStations();
    std::string error;
    ASSERT_TRUE(admin->Push(records, error)) << error;
    // A PC that took another's station name: its own chain, the same places.
    std::vector<tool::LoadRecord> other{
        FinishedRecord({"c1", "bench-c", "2026-01-15T00:00:00.000Z", 1005, "t7.tbl"}),
        FinishedRecord({"x1", "bench-a", "2026-01-15T00:00:01.000Z", 1006, "t7.tbl"}),
        FinishedRecord({"x2", "bench-a", "2026-01-15T00:00:02.000Z", 1007, "t7.tbl"}),
    };
    // Chained as one vector, c1 gets place 1, x1 place 2 and x2 place 3. x1 therefore meets a2,
    // which already holds place 2 of bench-a.
    ChainRecords(other);
    EXPECT_FALSE(admin->Push(other, error));
    EXPECT_NE(error.find("another record at place 2 of the chain of station bench-a (the record "
                         "x1 was not stored)"),
              std::string::npos)
        << error;
    const std::optional<std::vector<tool::LoadRecord>> chains = admin->Chains(error);
    ASSERT_TRUE(chains) << error;
    // c1 clashes with nothing and comes before x1 in the push, yet it must be missing too.
    EXPECT_EQ(Texts(*chains), Texts(records));
}

// Opening the server succeeds in each case; the state of the tables is reported only when they are
// used.
TEST_F(PgServerTest, TablesMissingOrOfAnotherVersionSayToRunInit) {
    struct Case {
        const char* name;
        std::vector<std::string> setup;  // as the administrator, before the server is used
        const char* says;
    };
    // The three states are no version table, a row with a version other than 1, and a version
    // table without a row, which is reported as 0 versions.
    const std::vector<Case> cases{
        {"no tables",
         {},
         "holds no records tables yet: the administrator runs `varnok records init"},
        {"another version",
         {"CREATE TABLE varnok_schema (version integer)", "INSERT INTO varnok_schema VALUES (2)"},
         "of version 2, this varnok writes version 1"},
        {"no version",
         {"CREATE TABLE varnok_schema (version integer)"},
         "hold 0 versions, not one: the administrator runs `varnok records init"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Changes db_, which Open and ExecAsAdmin both read. In one shared database the third case
        // could not create varnok_schema, as the second already had.
        SetUp();  // a fresh database for each case
        // Run in the administrator's role so that it owns the table and may read it when the
        // server is opened below.
        for (const std::string& sql : c.setup) ASSERT_EQ(ExecAsAdmin(sql), "");
        const auto admin = Open(kAdminRole);
        ASSERT_NE(admin, nullptr);
        std::string pushError;
        EXPECT_FALSE(admin->Push(TwoStations(), pushError));
        EXPECT_NE(pushError.find(c.says), std::string::npos) << pushError;
        std::string listError;
        EXPECT_FALSE(admin->List({}, listError));
        // Push, List and Chains must give the very same message, so a bench reads the same advice
        // whichever it tried first.
        EXPECT_EQ(listError, pushError);
        std::string chainsError;
        EXPECT_FALSE(admin->Chains(chainsError));
        EXPECT_EQ(chainsError, pushError);
    }
}

// Init must stop at the foreign version before it makes anything, so that tables of two versions
// are never mixed.
TEST_F(PgServerTest, InitLeavesTablesOfAnotherVersionAsTheyAre) {
    ASSERT_EQ(ExecAsAdmin("CREATE TABLE varnok_schema (version integer)"), "");
    ASSERT_EQ(ExecAsAdmin("INSERT INTO varnok_schema VALUES (2)"), "");
    const auto admin = Open(kAdminRole);
    ASSERT_NE(admin, nullptr);
    std::string error;
    EXPECT_FALSE(admin->Init(error));
    EXPECT_NE(error.find("version 2"), std::string::npos) << error;
    // The catalog is asked instead of the table, since selecting from a missing table would itself
    // be an error.
    EXPECT_EQ(Value("SELECT count(*) FROM pg_tables WHERE tablename = 'varnok_records'"), "0");
    // Joining all versions into one text shows both a changed row and an added one: a second row
    // of version 1 would make it longer than "2".
    EXPECT_EQ(Value("SELECT string_agg(version::text, ',') FROM varnok_schema"), "2");
}

}  // namespace
}  // namespace varnok::test
