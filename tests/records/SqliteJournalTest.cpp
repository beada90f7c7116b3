// The journal of records on this PC: begun and finished records, the chain,
// the triggers that refuse changes, many writers at once, and journals that
// cannot be used.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "records/SqliteJournal.h"
#include "support/TempDir.h"
#include "tool/records/ChainCheck.h"

namespace varnok::test {
namespace {

using tool::LoadRecord;
using tool::RecordOutcome;

// Drives the SQLite journal of load records through the RecordJournal interface, each test on real
// files in a temporary folder. A record is built in memory with its starting fields, stored by
// Begin, given its result by End and then closed by Finish, which writes its place, the previous
// hash and its own hash back into the caller's object. The tests read the journal again through
// List, Chains or Pending, often from a new connection, and let CheckChains judge the hashes.
// Tamper goes round the interface and works on the same file with plain SQLite, which shows what
// the database and the chain catch without the journal's help.
LoadRecord Begun(const std::string& station, int serial) {
    LoadRecord r;
    r.id = tool::NewUuid();
    r.station = station;
    r.operatorName = "op";
    r.started = tool::UtcNowMs();
    r.serial = serial;
    r.file = std::to_string(serial) + ".tbl";
    r.programVersion = "test";
    return r;
}

// Fills in the result in memory; nothing is stored until Finish is called with the same record.
// The exit status is 0 whatever the outcome, since these tests tell records apart by outcome. The
// place and the hashes stay unset here because Finish assigns them.
void End(LoadRecord& r, RecordOutcome outcome = RecordOutcome::Loaded) {
    r.outcome = outcome;
    r.exitStatus = 0;
    r.status = "done";
    r.ended = tool::UtcNowMs();
}

// A path that cannot be opened gives an empty string and no failure, so the test of unusable
// journals can compare before and after even where the folder is missing. Binary mode keeps the
// bytes exactly as they are on disk.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Runs one statement on the journal's file from outside, as anyone with
// write access to it could; the error text, empty when it went through.
std::string Tamper(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    char* message = nullptr;
    // sqlite3_exec runs all statements in the text, separated by semicolons, and stops at the
    // first that fails. The test that drops the triggers relies on this to send three in one call.
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // SQLite may fail without giving a text; the fallback keeps the result non-empty, because
    // callers read an empty string as success.
    std::string error = rc == SQLITE_OK ? "" : (message != nullptr ? message : "error");
    // The text belongs to SQLite and is released with its own function, after it has been copied
    // into error. Freeing null does nothing, so the successful path needs no check.
    sqlite3_free(message);
    sqlite3_close(db);
    return error;
}

// GoogleTest makes a new fixture for each test, so each one starts with its own folder and no
// journal in it.
class Journal : public ::testing::Test {
protected:
    std::unique_ptr<tool::RecordJournal> Open() {
        std::string error;
        auto journal = records::OpenSqliteJournal(path, error);
        // An ASSERT cannot stand here, since it returns without a value and this function has to
        // return one. The check is recorded as a failure and the pointer is handed on as it is.
        EXPECT_NE(journal, nullptr) << error;
        return journal;
    }
    // Must be declared before path, whose initializer calls it: members are initialized in the
    // order of their declaration.
    TempDir dir;
    std::string path = dir.File("records.sqlite");
};

TEST_F(Journal, ABegunRecordIsUnfinishedUntilItIsFinishedIntoItsStationsChain) {
    auto journal = Open();
    std::string error;
    LoadRecord first = Begun("a", 1);
    LoadRecord second = Begun("a", 2);
    LoadRecord other = Begun("b", 3);
    // Begin takes the records in the order first, second, other; the finishing below uses another
    // order, so the two cannot be confused.
    for (LoadRecord* r : {&first, &second, &other}) ASSERT_TRUE(journal->Begin(*r, error)) << error;

    auto listed = journal->List({}, error);
    ASSERT_TRUE(listed) << error;
    ASSERT_EQ(listed->size(), 3U);
    for (const LoadRecord& r : *listed) {
        EXPECT_EQ(r.outcome, RecordOutcome::Unfinished);
        EXPECT_FALSE(r.hash);
        EXPECT_FALSE(r.ended);
    }
    // Finished in another order than begun: the chain follows the finishing.
    End(second);
    End(first, RecordOutcome::Declined);
    End(other);
    // The other station's record is finished between the two of station a. Its place is still 1
    // and first still gets 2, so places are counted per station and not across the journal.
    for (LoadRecord* r : {&second, &other, &first}) {
        ASSERT_TRUE(journal->Finish(*r, error)) << error;
    }
    EXPECT_EQ(second.chainSeq, 1);
    EXPECT_FALSE(second.previous);
    EXPECT_EQ(first.chainSeq, 2);
    // The link goes to the record finished before it in the same station, which is second,
    // although first was begun earlier.
    EXPECT_EQ(first.previous, second.hash);
    EXPECT_EQ(other.chainSeq, 1);
    EXPECT_EQ(first.hash, tool::RecordHash(first));

    auto chains = journal->Chains(error);
    ASSERT_TRUE(chains) << error;
    // The three come grouped by station and then by place: second (a, 1), first (a, 2), other (b,
    // 1). That is why index 1 below is first, though it was the last to be finished.
    ASSERT_EQ(chains->size(), 3U);
    EXPECT_TRUE(tool::CheckChains(*chains).empty());
    // What is read back is what was written, field for field.
    EXPECT_EQ(tool::RecordJson((*chains)[1]), tool::RecordJson(first));
    // The hash is computed again from the fields read back, so a field that changed on its way
    // through the database would show up here.
    EXPECT_EQ((*chains)[1].hash, tool::RecordHash((*chains)[1]));

    // A finished record is finished once.
    LoadRecord again = first;
    // The copy keeps the id, place and hash of the finished record and differs in its outcome, so
    // accepting it would rewrite a record that is already in the chain.
    End(again, RecordOutcome::Failed);
    EXPECT_FALSE(journal->Finish(again, error));
}

TEST_F(Journal, TheDatabaseItselfRefusesToChangeOrDeleteAFinishedRecord) {
    auto journal = Open();
    std::string error;
    LoadRecord done = Begun("a", 1);
    LoadRecord open = Begun("a", 2);
    ASSERT_TRUE(journal->Begin(done, error) && journal->Begin(open, error)) << error;
    End(done);
    ASSERT_TRUE(journal->Finish(done, error)) << error;
    // Closes the journal's connection first, so that Tamper is alone on the file and a refusal
    // comes from the database and not from a lock.
    journal.reset();

    // Serial 1 is the finished record and serial 2 the one only begun; both must survive a delete,
    // but the update is tried on the finished one alone.
    EXPECT_NE(Tamper(path, "UPDATE records SET serial = 7 WHERE serial = 1"), "");
    EXPECT_NE(Tamper(path, "DELETE FROM records WHERE serial = 1"), "");
    EXPECT_NE(Tamper(path, "DELETE FROM records WHERE serial = 2"), "")
        << "an unfinished record is not deleted either";
    journal = Open();
    auto listed = journal->List({}, error);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->size(), 2U);
}

TEST_F(Journal, AnEditOrARemovalAfterTheTriggersWereDroppedIsFoundByTheChain) {
    struct Case {
        const char* what;
        const char* sql;
    };
    const Case cases[] = {
        {"edited", "UPDATE records SET serial = 77 WHERE serial = 2"},
        {"removed", "DELETE FROM records WHERE serial = 2"},
    };
    // Both cases damage their journal, so each gets a folder of its own instead of the fixture's
    // path.
    for (const Case& c : cases) {
        TempDir own;
        const std::string file = own.File("records.sqlite");
        std::string error;
        auto journal = records::OpenSqliteJournal(file, error);
        ASSERT_NE(journal, nullptr) << error;
        for (int serial = 1; serial <= 3; ++serial) {
            LoadRecord r = Begun("a", serial);
            ASSERT_TRUE(journal->Begin(r, error)) << error;
            End(r);
            ASSERT_TRUE(journal->Finish(r, error)) << error;
        }
        journal.reset();
        // With the triggers gone the change itself must succeed, hence the empty error text.
        // Otherwise the check below would look at an undamaged chain.
        ASSERT_EQ(Tamper(file, std::string("DROP TRIGGER records_never_deleted; DROP TRIGGER "
                                           "records_finished_never_changed; ") +
                                   c.sql),
                  "")
            << c.what;
        journal = records::OpenSqliteJournal(file, error);
        ASSERT_NE(journal, nullptr) << error;
        auto chains = journal->Chains(error);
        ASSERT_TRUE(chains) << error;
        const auto breaks = tool::CheckChains(*chains);
        ASSERT_EQ(breaks.size(), 1U) << c.what;
        // An edited record no longer matches its own hash, so the break is reported at place 2. A
        // removed one cannot be named; the break shows at its successor, place 3, which now
        // follows place 1.
        const std::int64_t brokenSeq = std::string(c.what) == "edited" ? 2 : 3;
        // A break names its record by id, so the place is looked up among the records read back.
        const auto at = std::find_if(chains->begin(), chains->end(), [&](const LoadRecord& r) {
            return r.id == breaks[0].recordId;
        });
        ASSERT_NE(at, chains->end());
        EXPECT_EQ(at->chainSeq, brokenSeq) << c.what;
    }
}

TEST_F(Journal, ManyThreadsAndConnectionsWriteAtOnceAndNothingIsLost) {
    constexpr int kWriters = 16;
    constexpr int kEach = 10;
    // Half the writers share one connection, as batch's workers do; each of
    // the others has its own, as separate programs have.
    auto shared = Open();
    // One slot per writer: each thread touches its own element and the vector is never resized
    // while they run, so no lock is needed.
    std::vector<std::string> errors(kWriters);
    std::vector<std::jthread> writers;
    writers.reserve(kWriters);
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            std::unique_ptr<tool::RecordJournal> own;
            tool::RecordJournal* journal = shared.get();
            // Odd writers open their own connection and even ones use the shared one, which makes
            // eight of each.
            if (w % 2 == 1) {
                own = records::OpenSqliteJournal(path, errors[w]);
                journal = own.get();
                if (journal == nullptr) return;
            }
            for (int i = 0; i < kEach; ++i) {
                // Writers 0 to 3 share station "one" and the other twelve share "two", so threads
                // compete for the end of the same chain. The serial is unique because i stays
                // below 100: writer 3 uses 300 to 309.
                LoadRecord r = Begun(w < 4 ? "one" : "two", w * 100 + i);
                if (!journal->Begin(r, errors[w])) return;
                End(r);
                if (!journal->Finish(r, errors[w])) return;
            }
        });
    }
    // Destroying a jthread joins it, so after this line all writers have ended and errors can be
    // read.
    writers.clear();
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(errors[w], "") << "writer " << w;
    std::string error;
    auto chains = shared->Chains(error);
    ASSERT_TRUE(chains) << error;
    EXPECT_EQ(chains->size(), static_cast<std::size_t>(kWriters * kEach));
    // Counting distinct serials as well as records rules out that one record was stored twice
    // while another was lost; 16 writers with 10 records each must give 160 both times.
    std::set<int> serials;
    for (const LoadRecord& r : *chains) serials.insert(r.serial.value_or(-1));
    EXPECT_EQ(serials.size(), static_cast<std::size_t>(kWriters * kEach));
    EXPECT_TRUE(tool::CheckChains(*chains).empty());
}

// Records begun, then finished, at once on one connection share commits;
// one that cannot be written (its id taken; never begun) fails alone, the
// others are committed, and the station's chain takes every finished one.
TEST_F(Journal, RecordsBegunAndFinishedAtOnceAreEachCommittedOrFailAlone) {
    constexpr int kWorkers = 24;
    auto journal = Open();
    std::string error;
    const LoadRecord taken = Begun("bench", 1);
    ASSERT_TRUE(journal->Begin(taken, error)) << error;
    std::vector<LoadRecord> records;
    records.reserve(kWorkers);
    for (int w = 0; w < kWorkers; ++w) records.push_back(Begun("bench", 100 + w));
    // Worker 7 now collides with the record begun above, which is the one failure expected among
    // the 24.
    records[7].id = taken.id;
    std::vector<std::string> errors(kWorkers);
    std::vector<int> begun(kWorkers, 0);  // not vector<bool>: each thread writes its own
    {
        // The inner block ends the life of the threads, which joins them before the results are
        // compared.
        std::vector<std::jthread> workers;
        workers.reserve(kWorkers);
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back(
                [&, w] { begun[w] = journal->Begin(records[w], errors[w]) ? 1 : 0; });
        }
    }
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(begun[w] != 0, w != 7) << w << " " << errors[w];
        EXPECT_EQ(errors[w].empty(), w != 7) << w;
    }
    // Committed: another connection sees every one begun, each once.
    auto other = Open();
    const auto listed = other->List({}, error);
    ASSERT_TRUE(listed) << error;
    std::set<std::string> ids;
    for (const LoadRecord& r : *listed) ids.insert(r.id);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kWorkers));  // the taken one and 23
    // Worker 7's id is found too, because it equals the id of the record that was there first.
    for (int w = 0; w < kWorkers; ++w) EXPECT_EQ(ids.count(records[w].id), 1U) << w;

    records[7] = Begun("bench", 107);  // never begun: its finish fails alone
    {
        std::vector<std::jthread> workers;
        workers.reserve(kWorkers);
        for (int w = 0; w < kWorkers; ++w) {
            workers.emplace_back([&, w] {
                End(records[w]);
                // begun is used again, now for the result of Finish.
                begun[w] = journal->Finish(records[w], errors[w]) ? 1 : 0;
            });
        }
    }
    std::set<std::int64_t> places;
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(begun[w] != 0, w != 7) << w << " " << errors[w];
        // Finish fills in the hash on success; the refused record must come back without one.
        EXPECT_EQ(records[w].hash.has_value(), w != 7) << w;
        if (w != 7) places.insert(records[w].chainSeq);
    }
    // 23 distinct places with 1 as the lowest and 23 as the highest leave no room for a gap, so
    // the refused record did not use up a place.
    EXPECT_EQ(places.size(), static_cast<std::size_t>(kWorkers - 1));
    EXPECT_EQ(*places.begin(), 1);
    EXPECT_EQ(*places.rbegin(), kWorkers - 1);
    const auto chains = other->Chains(error);
    ASSERT_TRUE(chains) << error;
    // The record begun at the start was never finished, so it is listed by List but is not part of
    // the chains.
    EXPECT_EQ(chains->size(), static_cast<std::size_t>(kWorkers - 1));
    EXPECT_TRUE(tool::CheckChains(*chains).empty());
}

TEST_F(Journal, SeveralProgramsMakingTheSameNewJournalAtOnceAllGetIt) {
    constexpr int kOpeners = 8;
    // Whether the openers really collide depends on timing, so the race is run several times, each
    // on a file that does not exist yet.
    for (int round = 0; round < 5; ++round) {
        TempDir own;
        const std::string file = own.File("records.sqlite");
        std::vector<std::string> errors(kOpeners);
        std::vector<std::jthread> openers;
        openers.reserve(kOpeners);
        for (int i = 0; i < kOpeners; ++i) {
            openers.emplace_back([&, i] {
                // A null journal without a text would otherwise pass the check below, which looks
                // at the error texts alone.
                if (!records::OpenSqliteJournal(file, errors[i]) && errors[i].empty()) {
                    errors[i] = "refused without a reason";
                }
            });
        }
        openers.clear();
        for (int i = 0; i < kOpeners; ++i) EXPECT_EQ(errors[i], "") << "round " << round;
    }
}

TEST_F(Journal, PendingRecordsAreTheFinishedOnesNotYetPushed) {
    auto journal = Open();
    std::string error;
    std::vector<std::string> ids;
    for (int serial = 1; serial <= 3; ++serial) {
        LoadRecord r = Begun("a", serial);
        ASSERT_TRUE(journal->Begin(r, error));
        // Serial 3 has been begun but not finished, so it must not count as pending.
        if (serial == 3) break;  // left unfinished
        End(r);
        ASSERT_TRUE(journal->Finish(r, error));
        ids.push_back(r.id);
    }
    EXPECT_EQ(journal->PendingCount(error), 2);
    ASSERT_TRUE(journal->MarkPushed({ids[0]}, error)) << error;
    ASSERT_TRUE(journal->MarkPushed({ids[0]}, error)) << "marking twice is harmless";
    auto pending = journal->Pending(error);
    ASSERT_TRUE(pending);
    ASSERT_EQ(pending->size(), 1U);
    EXPECT_EQ((*pending)[0].id, ids[1]);
    EXPECT_EQ(journal->PendingCount(error), 1);
}

TEST_F(Journal, ListsNewestFirstWithEachFilter) {
    auto journal = Open();
    std::string error;
    struct Row {
        const char* started;
        const char* station;
        int serial;
        RecordOutcome outcome;
    };
    const Row rows[] = {
        {"2026-12-01T10:00:00.000Z", "a", 9012, RecordOutcome::Loaded},
        {"2026-12-02T10:00:00.000Z", "b", 9012, RecordOutcome::Failed},
        {"2026-12-02T23:59:59.999Z", "a", 9013, RecordOutcome::Loaded},
        {"2026-12-03T00:00:00.000Z", "a", 9012, RecordOutcome::Declined},
    };
    for (const Row& row : rows) {
        LoadRecord r = Begun(row.station, row.serial);
        // Replaces the current time set by Begun, so that the dates and the expected order are
        // fixed.
        r.started = row.started;
        ASSERT_TRUE(journal->Begin(r, error));
        End(r, row.outcome);
        ASSERT_TRUE(journal->Finish(r, error));
    }
    struct Case {
        const char* what;
        tool::RecordFilter filter;
        std::vector<int> days;  // the records' days, in the order listed
    };
    tool::RecordFilter serial;
    serial.serial = 9012;
    tool::RecordFilter file;
    // Begun names the file after the serial, so this matches the single row with serial 9013.
    file.file = "9013.tbl";
    tool::RecordFilter since;
    // A bare day includes records from any time on that day: both of 2 December and the one of 3
    // December are expected.
    since.since = "2026-12-02";
    tool::RecordFilter until;
    // Exactly the start time of the third row, which must therefore be left out, while the row
    // from 10:00 on the same day stays.
    until.until = "2026-12-02T23:59:59.999Z";
    tool::RecordFilter station;
    station.station = "b";
    tool::RecordFilter outcome;
    outcome.outcome = RecordOutcome::Loaded;
    // Filters combine: serial 9012 gives days 3, 2 and 1, and station a then drops day 2, which
    // belongs to b.
    tool::RecordFilter both = serial;
    both.station = "a";
    const std::vector<Case> cases = {
        {"all", {}, {3, 2, 2, 1}},
        {"serial", serial, {3, 2, 1}},
        {"file", file, {2}},
        {"since", since, {3, 2, 2}},
        {"until (exclusive)", until, {2, 1}},
        {"station", station, {2}},
        {"outcome", outcome, {2, 1}},
        {"serial and station", both, {3, 1}},
    };
    for (const Case& c : cases) {
        auto listed = journal->List(c.filter, error);
        ASSERT_TRUE(listed) << c.what << ": " << error;
        std::vector<int> days;
        // Characters 8 and 9 of the start time are the day: "2026-12-02T10:00:00.000Z" gives 2.
        for (const LoadRecord& r : *listed) days.push_back(std::stoi(r.started.substr(8, 2)));
        EXPECT_EQ(days, c.days) << c.what;
    }
}

TEST_F(Journal, AJournalThatCannotBeUsedIsRefusedAndLeftAsItIs) {
    struct Case {
        const char* what;
        std::function<std::string(TempDir&)> make;  // the journal's path
    };
    const std::vector<Case> cases = {
        {"a file that is not a database",
         [](TempDir& d) { return d.WriteFile("records.sqlite", std::string(8192, 'x')); }},
        {"a damaged database",
         [](TempDir& d) {
             // The journal is made and closed in an inner block, so its connection is gone before
             // the file is overwritten.
             std::string file = d.File("records.sqlite");
             {
                 std::string error;
                 auto j = records::OpenSqliteJournal(file, error);
                 LoadRecord r = Begun("a", 1);
                 j->Begin(r, error);
             }
             // Everything in the database file itself, then the schema's
             // page, past the file's header, overwritten.
             Tamper(file, "PRAGMA wal_checkpoint(TRUNCATE)");
             // Opening for both reading and writing keeps the contents; writing alone would empty
             // the file.
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             // SQLite's file header takes the first 100 bytes. Leaving it whole means the file
             // still looks like a database, and the damage is met only when the schema is read.
             f.seekp(100);
             const std::string junk(1000, '\x5a');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
             return file;
         }},
        {"another program's database",
         [](TempDir& d) {
             std::string file = d.File("records.sqlite");
             // SQLite creates the file when it opens it, so this yields a valid database that
             // holds somebody else's table.
             Tamper(file, "CREATE TABLE accounts (name TEXT)");
             return file;
         }},
        {"a folder that does not exist",
         [](TempDir& d) { return d.File("missing/records.sqlite"); }},
        {"a folder that is a file",
         [](TempDir& d) { return d.WriteFile("plain", "x") + "/records.sqlite"; }},
    };
    for (const Case& c : cases) {
        TempDir own;
        const std::string file = c.make(own);
        // Taken after make and before opening, so that any byte the refused opening changes is
        // noticed.
        const std::string before = ReadAll(file);
        std::string error;
        EXPECT_EQ(records::OpenSqliteJournal(file, error), nullptr) << c.what;
        EXPECT_NE(error, "") << c.what;
        EXPECT_EQ(ReadAll(file), before) << c.what << ": never repaired or overwritten";
    }
}

}  // namespace
}  // namespace varnok::test
