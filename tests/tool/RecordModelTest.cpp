// The record of a load: its canonical form and hash, the CSV a spreadsheet
// reads safely, and the chain that shows an edit, a removal or an insertion.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "tool/records/ChainCheck.h"
#include "tool/records/LoadRecord.h"

namespace varnok::test {
namespace {

using tool::ChainBreak;
using tool::LoadRecord;
using tool::RecordOutcome;

// Checks a load's record by itself, with no meter and no journal: its canonical text and hash, its
// CSV line, its id and time, and the chain that ties records together. Sample gives one finished
// record, and tests change a fresh copy of it so that every difference is measured from the same
// base. Chain links such copies by hash, and the last test damages one chain and expects
// CheckChains to name the record where it breaks.
LoadRecord Sample() {
    LoadRecord r;
    r.id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    r.station = "bench-2";
    r.operatorName = "ivanova";
    r.started = "2026-12-18T06:30:50.123Z";
    r.ended = "2026-12-18T06:30:52.456Z";
    r.port = 3;
    r.device = "/dev/ttyUSB2";
    r.type = 7;
    r.version = 41;
    r.serial = 9012;
    r.file = "9012.tbl";
    r.kind = "table";
    r.fileSha256 = std::string(64, 'a');
    r.sentSha256 = std::string(64, 'b');
    r.outcome = RecordOutcome::Loaded;
    r.exitStatus = 0;
    r.status = "Загрузка завершена";
    r.programVersion = "2.3";
    return r;
}

TEST(RecordForm, TheCanonicalFormIsCompactJsonOfEveryFieldButTheHashInOrder) {
    LoadRecord r = Sample();
    // The hash is set here so that a form that let it in would differ from the expected text.
    r.hash = "ignored";
    EXPECT_EQ(tool::CanonicalForm(r),
              R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","batch":null,"station":"bench-2",)"
              R"("operator":"ivanova","started":"2026-12-18T06:30:50.123Z",)"
              R"("ended":"2026-12-18T06:30:52.456Z","port":3,"device":"/dev/ttyUSB2","type":7,)"
              R"("version":41,"serial":9012,"file":"9012.tbl","kind":"table","file_sha256":")" +
                  std::string(64, 'a') + R"(","sent_sha256":")" + std::string(64, 'b') +
                  R"(","outcome":"loaded","exit_status":0,"status":"Загрузка завершена",)"
                  R"("declined_question":null,"program_version":"2.3","previous":null})");
    // The JSON of a record has exactly the record's fields.
    const tool::Json json = tool::RecordJson(r);
    std::size_t count = 0;
    const char* const* names = tool::RecordFieldNames(count);
    // The sizes must agree before the loop, or the index could run past the end of the names.
    ASSERT_EQ(json.size(), count);
    std::size_t i = 0;
    // The walk follows the order in which the JSON holds its fields, so order is checked along
    // with the names.
    for (const auto& [key, value] : json.items()) EXPECT_EQ(key, names[i++]);
}

TEST(RecordForm, EveryFieldButTheHashChangesTheHash) {
    const std::vector<std::pair<const char*, std::function<void(LoadRecord&)>>> changes = {
        {"id", [](LoadRecord& r) { r.id[0] = '1'; }},
        {"batch", [](LoadRecord& r) { r.batch = "b"; }},
        {"station", [](LoadRecord& r) { r.station += "x"; }},
        {"operator", [](LoadRecord& r) { r.operatorName = "petrov"; }},
        {"started", [](LoadRecord& r) { r.started[22] = '4'; }},
        {"ended", [](LoadRecord& r) { r.ended.reset(); }},
        {"port", [](LoadRecord& r) { r.port = 4; }},
        {"device", [](LoadRecord& r) { r.device = "/dev/ttyUSB3"; }},
        {"type", [](LoadRecord& r) { r.type = 8; }},
        {"version", [](LoadRecord& r) { r.version = 40; }},
        {"serial", [](LoadRecord& r) { r.serial = 9013; }},
        {"serial to null", [](LoadRecord& r) { r.serial.reset(); }},
        {"file", [](LoadRecord& r) { r.file = "9013.tbl"; }},
        {"kind", [](LoadRecord& r) { r.kind = "parameters"; }},
        {"file_sha256", [](LoadRecord& r) { r.fileSha256 = std::string(64, 'c'); }},
        {"sent_sha256", [](LoadRecord& r) { r.sentSha256.reset(); }},
        {"outcome", [](LoadRecord& r) { r.outcome = RecordOutcome::Failed; }},
        {"exit_status", [](LoadRecord& r) { r.exitStatus = 7; }},
        {"status", [](LoadRecord& r) { r.status = "Связь прервана"; }},
        {"declined_question", [](LoadRecord& r) { r.declinedQuestion = "?"; }},
        {"program_version", [](LoadRecord& r) { r.programVersion = "2.4"; }},
        {"previous", [](LoadRecord& r) { r.previous = std::string(64, 'd'); }},
    };
    const std::string original = tool::RecordHash(Sample());
    EXPECT_EQ(original.size(), 64U);
    // Starting with the original hash lets one insert check two things: it fails if a change
    // leaves the hash as it was, or gives the same hash as an earlier change.
    std::set<std::string> seen{original};
    for (const auto& [what, change] : changes) {
        LoadRecord r = Sample();
        change(r);
        EXPECT_TRUE(seen.insert(tool::RecordHash(r)).second) << what;
    }
    LoadRecord hashed = Sample();
    hashed.hash = "anything";
    EXPECT_EQ(tool::RecordHash(hashed), original) << "the hash is not part of its own form";
}

TEST(RecordForm, TextsThatAreNotUtf8AreKeptAsValidUtf8) {
    // Each of the four invalid bytes becomes one replacement character, U+FFFD, which takes three
    // bytes, so 4 bytes become 12.
    EXPECT_EQ(tool::MakeText("\xcf\xee\xf0\xf2"),
              "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
    EXPECT_EQ(tool::MakeText("Порт 1"), "Порт 1");
}

// The first character decides: a leading =, +, -, @, tab or carriage return gets an apostrophe
// before it, while a=b stays as it is. Quotes inside a field are doubled, as in the HYPERLINK
// case.
TEST(RecordCsv, AFieldASpreadsheetWouldEvaluateIsWrittenAsText) {
    struct Case {
        const char* file;
        const char* written;
    };
    const Case cases[] = {
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "\"'+1\""},
        {"-2+3", "\"'-2+3\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\tcmd", "\"'\tcmd\""},
        {"\rcmd", "\"'\rcmd\""},
        {"9012.tbl", "\"9012.tbl\""},
        {"a=b", "\"a=b\""},
    };
    for (const Case& c : cases) {
        LoadRecord r = Sample();
        r.file = c.file;
        const std::string line = tool::RecordCsvLine(r);
        // The commas on both sides make the whole field match, so a missing or an extra apostrophe
        // fails.
        EXPECT_NE(line.find(std::string(",") + c.written + ","), std::string::npos)
            << c.file << ": " << line;
    }
    // Numbers stay numbers, a null is an empty field, and the line ends with CRLF.
    LoadRecord r = Sample();
    r.batch.reset();
    const std::string line = tool::RecordCsvLine(r);
    // A search back from position 0 can match only at the start of the line. The unset batch shows
    // as two commas with nothing between them, not even quotes.
    EXPECT_EQ(line.rfind("\"0f8fad5b-d9cb-469f-a165-70867728950e\",,\"bench-2\"", 0), 0U) << line;
    EXPECT_NE(line.find(",3,\"/dev/ttyUSB2\",7,41,9012,"), std::string::npos) << line;
    EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
    EXPECT_EQ(tool::RecordCsvHeader().rfind("id,batch,station,operator,started,ended,port,", 0),
              0U);
}

TEST(RecordIds, AreVersion4UuidsAndDiffer) {
    std::set<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        const std::string id = tool::NewUuid();
        ASSERT_EQ(id.size(), 36U);
        // In the 36-character form, index 14 is the version digit. Index 19 holds the variant,
        // whose two top bits are 10, which leaves 8, 9, a or b.
        EXPECT_EQ(id[14], '4') << id;
        EXPECT_NE(std::string("89ab").find(id[19]), std::string::npos) << id;
        ids.insert(id);
    }
    EXPECT_EQ(ids.size(), 1000U);
    const std::string now = tool::UtcNowMs();
    // The form is that of 2026-12-18T06:30:50.123Z: 24 characters, with T at 10, the point at 19
    // and Z at 23.
    ASSERT_EQ(now.size(), 24U) << now;
    EXPECT_EQ(now[10], 'T');
    EXPECT_EQ(now[19], '.');
    EXPECT_EQ(now[23], 'Z');
}

// A station's chain of n finished records, as the journal makes it.
std::vector<LoadRecord> Chain(const std::string& station, int n) {
    std::vector<LoadRecord> chain;
    for (int i = 1; i <= n; ++i) {
        LoadRecord r = Sample();
        r.id = station + "-" + std::to_string(i);
        r.station = station;
        r.serial = 9000 + i;
        // The sequence number is not in the canonical form, so renumbering records leaves their
        // hashes valid.
        r.chainSeq = i;
        // The first record keeps an empty previous, which marks the start of the chain.
        if (!chain.empty()) r.previous = chain.back().hash;
        // The hash comes last because it covers the fields set above, the link to the previous
        // record included.
        r.hash = tool::RecordHash(r);
        chain.push_back(r);
    }
    return chain;
}

TEST(RecordChain, NamesTheFirstRecordWhereAStationsChainBreaks) {
    struct Case {
        const char* what;
        std::function<void(std::vector<LoadRecord>&)> tamper;
        std::optional<std::string> brokenAt;
        // The default serves the intact case, where the kind is not looked at.
        ChainBreak::Kind kind = ChainBreak::Kind::Altered;
    };
    const std::vector<Case> cases = {
        {"intact", [](auto&) {}, std::nullopt},
        {"a field edited", [](auto& c) { c[2].serial = 1; }, "a-3", ChainBreak::Kind::Altered},
        {"a field edited and its hash made anew",
         [](auto& c) {
             c[2].serial = 1;
             // Record a-3 now agrees with its own hash, but a-4 still holds the old one, so the
             // break is named at a-4.
             c[2].hash = tool::RecordHash(c[2]);
         },
         "a-4", ChainBreak::Kind::Unlinked},
        {"a record removed", [](auto& c) { c.erase(c.begin() + 1); }, "a-3",
         ChainBreak::Kind::Missing},
        {"the first record removed", [](auto& c) { c.erase(c.begin()); }, "a-2",
         ChainBreak::Kind::Missing},
        {"a record removed and the rest renumbered",
         [](auto& c) {
             c.erase(c.begin() + 1);
             // After a-2 is gone, a-3 to a-5 take the numbers 2 to 4 and no gap is left. Only the
             // link shows the removal: a-3 still holds the hash of a-2, while a-1 now stands
             // before it.
             for (std::size_t i = 1; i < c.size(); ++i) c[i].chainSeq -= 1;
         },
         "a-3", ChainBreak::Kind::Unlinked},
        {"a record slipped in with a hash of its own",
         [](auto& c) {
             // Linked to the record before it as the journal would link
             // it: the break shows where the chain goes on.
             LoadRecord extra = c[1];
             extra.id = "forged";
             extra.serial = 4242;
             extra.chainSeq = 3;
             extra.previous = c[1].hash;
             // Made after the other fields are changed, so the extra record is consistent in
             // itself.
             extra.hash = tool::RecordHash(extra);
             c.insert(c.begin() + 2, extra);
             // The records a-3 to a-5 move from 3 to 5 up to 4 to 6. The previous of a-3 is still
             // the hash of a-2, not of the record now before it.
             for (std::size_t i = 3; i < c.size(); ++i) c[i].chainSeq += 1;
         },
         "a-3", ChainBreak::Kind::Unlinked},
        {"a hash taken away", [](auto& c) { c[0].hash.reset(); }, "a-1", ChainBreak::Kind::Altered},
    };
    for (const Case& c : cases) {
        std::vector<LoadRecord> records = Chain("a", 5);
        c.tamper(records);
        const std::vector<LoadRecord> other = Chain("b", 3);
        // Station b numbers its records from 1 again and starts with no previous, so its chain
        // holds only if stations are checked apart.
        records.insert(records.end(), other.begin(), other.end());
        const std::vector<ChainBreak> breaks = tool::CheckChains(records);
        if (!c.brokenAt) {
            EXPECT_TRUE(breaks.empty()) << c.what;
            continue;
        }
        // One damaged place gives one break, not one for each record after it. The assertion also
        // guards the indexing below.
        ASSERT_EQ(breaks.size(), 1U) << c.what << ": the other station's chain holds";
        EXPECT_EQ(breaks[0].station, "a") << c.what;
        EXPECT_EQ(breaks[0].recordId, *c.brokenAt) << c.what;
        EXPECT_EQ(breaks[0].kind, c.kind) << c.what;
    }
}

}  // namespace
}  // namespace varnok::test
