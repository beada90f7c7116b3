// varnok batch over simulated meters, one simulated line and clock per
// port as each worker has its own port layer: each meter its own file, the
// loads side by side through the same core as varnok load, the record, the
// questions, a stop signal.
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

#include "ToolFixture.h"
#include "ToolMeters.h"
#include "records/SqliteJournal.h"
#include "sim/SampleFiles.h"
#include "tool/Outcomes.h"
#include "tool/PortDecorators.h"
#include "tool/Sha256.h"
#include "tool/records/ChainCheck.h"
#include "tool/records/LoadRecord.h"

namespace varnok::test {
namespace {

namespace es = tool::exit_status;
using nlohmann::json;

// Calls a hook at an operation of one port, from that port's worker.
class HookedPort final : public tool::ForwardingPortOps {
public:
    explicit HookedPort(PortOps& inner) : ForwardingPortOps(inner) {}
    std::function<void()> atOpen;
    std::function<void()> atFirstImageByte;
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        if (atOpen) std::exchange(atOpen, nullptr)();
        inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    }
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override {
        if (atFirstImageByte) std::exchange(atFirstImageByte, nullptr)();
        inner_.WriteByte(handle, b, result);
    }
};

// A bench: each port number its own simulated line (and clock), with a
// meter behind it or nothing; a folder of files; the stop signal in the
// test's hand; the records in a journal of the test's.
class BatchBench : public ToolFixture {
protected:
    BatchBench() {
        std::filesystem::create_directory(Folder());
        journalPath_ = KeepRecords();
        for (int n = 1; n <= 16; ++n) {
            benchLines[n] = std::make_unique<sim::SimLine>();
            hooks[n] = std::make_unique<HookedPort>(*benchLines[n]);
        }
        env.openPorts = [this](const std::optional<tool::PortTarget>& only) {
            // Each worker's layer is its port's own line; the window's
            // numbers are only named.
            const int n = only ? only->portNo : 1;
            return std::make_unique<FixedPortLayer>(*hooks[n], *benchLines[n], ComName);
        };
        env.catchStops = [this](std::function<void()> onStop) -> std::shared_ptr<void> {
            stop = std::move(onStop);
            return std::make_shared<int>(0);
        };
    }

    std::string Folder() const { return dir.File("bench"); }
    const std::string& JournalPath() const { return journalPath_; }
    // Every record in the test's journal, finished or not.
    std::vector<tool::LoadRecord> Journal() { return Records(journalPath_); }

    sim::FlowMeter& Meter(int n, const sim::MeterConfig& config) {
        benchMeters[n] = std::make_unique<sim::FlowMeter>(config);
        benchLines[n]->Attach(n, *benchMeters[n]);
        return *benchMeters[n];
    }

    void Put(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        sim::WriteFile(Folder() + "/" + name, bytes);
    }

    json RunJson(std::vector<std::string> args) {
        args.insert(args.begin(), {"batch", Folder()});
        args.push_back("--json");
        Run(args);
        return json::parse(outText);
    }

    static std::map<int, json> RowsByPort(const json& result) {
        std::map<int, json> rows;
        for (const json& row : result["meters"]) {
            if (!row["port"].is_null()) rows[row["port"].get<int>()] = row;
        }
        return rows;
    }

    std::array<std::unique_ptr<sim::SimLine>, 17> benchLines;
    std::array<std::unique_ptr<HookedPort>, 17> hooks;
    std::array<std::unique_ptr<sim::FlowMeter>, 17> benchMeters;
    std::function<void()> stop;
    std::string journalPath_;
};

std::string ShaOf(const std::vector<std::uint8_t>& bytes) { return tool::Sha256Hex(bytes); }

TEST(BatchSha256, KnownDigests) {
    EXPECT_EQ(ShaOf({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc";
    EXPECT_EQ(ShaOf({abc.begin(), abc.end()}),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    const std::string two = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ(ShaOf({two.begin(), two.end()}),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Five meters and a silent line: three loaded with their own files (one a
// parameter meter), one that refuses its load at the end and fails alone,
// one without a file; the refused folder files are never sent.
TEST_F(BatchBench, EachMeterGetsItsOwnFileAndFailsAlone) {
    Meter(1, TableMeter(kS9012));
    Meter(2, TableMeter(kS1234));
    Meter(3, ParamMeter());
    Meter(4, [] {
        sim::MeterConfig m = TableMeter(kS5678);
        m.finalReply = sim::kFinalRefused;
        return m;
    }());
    Meter(5, TableMeter(kS4321));
    benchLines[6]->SetPort(6, sim::PortState::Silent);
    const auto f9012 = TableFile(kS9012);
    const auto f1234 = TableFile(kS1234);
    sim::ParamFileRecipe pr;
    const auto f6217 = sim::MakeParamFile(pr);
    Put("a-9012.tbl", f9012);
    Put("b-1234.tbl", f1234);
    Put("c-6217.par", f6217);
    Put("d-5678.tbl", TableFile(kS5678));
    auto spoiled = TableFile(kS4321);
    spoiled[5] ^= 0xFF;
    Put("e-damaged.tbl", spoiled);
    Put("f-notes.txt", {'h', 'i', '\n'});
    std::filesystem::create_directory(Folder() + "/sub");
    sim::WriteFile(Folder() + "/sub/x-4321.tbl", TableFile(kS4321));
    const std::string report = dir.File("record.csv");

    const json result = RunJson({"--report", report});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();
    EXPECT_EQ(result["outcome"], "incomplete");
    EXPECT_EQ(result["summary"], (json{{"loaded", 3}, {"skipped", 1}, {"failed", 1}}));
    std::map<int, json> rows = RowsByPort(result);
    ASSERT_EQ(rows.size(), 5U) << outText;

    const std::map<int, std::vector<std::uint8_t>> loaded = {{1, f9012}, {2, f1234}, {3, f6217}};
    for (const auto& [port, bytes] : loaded) {
        const json& row = rows[port];
        EXPECT_EQ(row["outcome"], "loaded") << row;
        EXPECT_EQ(row["exit_status"], es::Done);
        EXPECT_EQ(row["status"], "Загрузка завершена");
        EXPECT_EQ(row["file_sha256"], ShaOf(bytes));
        EXPECT_EQ(row["sent_sha256"], ShaOf(bytes)) << "a full image is the file itself";
        ASSERT_EQ(benchMeters[port]->Images().size(), 1U);
        EXPECT_EQ(benchMeters[port]->Images()[0].bytes, bytes);
    }
    EXPECT_EQ(rows[1]["file"], "a-9012.tbl");
    EXPECT_EQ(rows[1]["serial"], 9012);
    EXPECT_EQ(rows[1]["device"], "COM1");
    EXPECT_EQ(rows[1]["kind"], "table");
    EXPECT_EQ(rows[3]["file"], "c-6217.par");
    EXPECT_EQ(rows[3]["kind"], "parameters");
    EXPECT_EQ(rows[3]["type"], 5);
    EXPECT_EQ(rows[4]["outcome"], "failed");
    EXPECT_EQ(rows[4]["exit_status"], es::LinkLost);
    EXPECT_EQ(rows[4]["status"], "Соединение разорвано");
    EXPECT_FALSE(rows[4]["sent_sha256"].is_null());
    EXPECT_EQ(rows[5]["outcome"], "skipped");
    EXPECT_EQ(rows[5]["exit_status"], es::FileRefused);
    EXPECT_TRUE(rows[5]["file"].is_null());
    EXPECT_TRUE(rows[5]["sent_sha256"].is_null());
    EXPECT_TRUE(benchMeters[5]->Images().empty());
    EXPECT_TRUE(benchMeters[5]->Received().size() < 20) << "only its identification";

    // The refused files are named in the files and the summary, and are no
    // meter's; the subfolder is not read.
    std::map<std::string, std::string> refused;
    for (const json& file : result["files"]) {
        if (!file["refused"].is_null()) refused[file["name"]] = file["refused"];
    }
    EXPECT_EQ(refused, (std::map<std::string, std::string>{{"e-damaged.tbl", "bad_check_codes"},
                                                           {"f-notes.txt", "wrong_size"}}));
    EXPECT_EQ(result["files"].size(), 6U);
    EXPECT_NE(errText.find("file e-damaged.tbl: never sent"), std::string::npos) << errText;
    EXPECT_EQ(errText.find("x-4321"), std::string::npos);

    // The folder is as it was.
    EXPECT_EQ(sim::ReadFile(Folder() + "/a-9012.tbl"), f9012);

    // The report: the record's header and one line per meter; the header
    // once when lines are appended.
    const auto lines = [&] {
        std::ifstream in(report);
        std::vector<std::string> all;
        for (std::string l; std::getline(in, l);) all.push_back(l + "\n");
        return all;
    };
    ASSERT_EQ(lines().size(), 6U);
    EXPECT_EQ(lines()[0], tool::RecordCsvHeader());
    std::size_t withHash = 0;
    for (const std::string& l : lines()) {
        if (l.find(ShaOf(f9012)) != std::string::npos) ++withHash;
    }
    EXPECT_EQ(withHash, 1U);
    for (int n = 1; n <= 5; ++n) benchMeters[n]->ClearRecords();
    Run({"batch", Folder(), "--report", report, "--port", "1"});
    EXPECT_EQ(status, es::Done) << Printed();
    ASSERT_EQ(lines().size(), 7U);  // the first run's, then the one meter's
    EXPECT_NE(lines()[6], tool::RecordCsvHeader());
    for (int n = 1; n <= 16; ++n) {
        EXPECT_TRUE(benchLines[n]->Violations().empty()) << n;
        EXPECT_FALSE(benchLines[n]->IsAnyPortOpen()) << n;
    }
}

// batch sends a meter exactly what varnok load sends it.
TEST_F(BatchBench, SendsTheBytesOfASingleLoad) {
    const auto file = TableFile(kS9012);
    Put("only.tbl", file);
    Meter(3, TableMeter(kS9012));
    Run({"batch", Folder(), "--port", "3"});
    ASSERT_EQ(status, es::Done) << Printed();
    const auto batchReceived = benchMeters[3]->Received();
    const auto batchKinds = benchMeters[3]->ExchangeKinds();
    // A meter as it was, on the same port, loaded by varnok load.
    sim::FlowMeter& single = Meter(3, TableMeter(kS9012));
    ASSERT_EQ(Run({"load", Write("single.tbl", file), "--port", "3"}), es::Done) << Printed();
    EXPECT_EQ(batchReceived, single.Received());
    EXPECT_EQ(batchKinds, single.ExchangeKinds());
}

// --port limits the bench to the ports named: the others are never opened.
TEST_F(BatchBench, PortOptionLimitsTheBench) {
    Meter(1, TableMeter(kS9012));
    Meter(2, TableMeter(kS1234));
    Put("a.tbl", TableFile(kS9012));
    Put("b.tbl", TableFile(kS1234));
    const json result = RunJson({"--port", "2", "--port", "5"});
    EXPECT_EQ(status, es::Done) << Printed();
    EXPECT_TRUE(benchLines[1]->OpenPorts().empty());
    EXPECT_TRUE(benchMeters[1]->Images().empty());
    EXPECT_EQ(benchMeters[2]->Images().size(), 1U);
    EXPECT_EQ(RowsByPort(result).size(), 1U);
}

// A question counts as No without --yes, and the record names it; --yes
// answers it.
TEST_F(BatchBench, QuestionsAreDeclinedUnlessYesIsGiven) {
    sim::MeterConfig asks = TableMeter(kS9012);
    asks.version = 40;  // asks before rescaling
    asks.scale = 1;
    Meter(1, asks);
    Meter(2, TableMeter(kS1234));
    Put("a.tbl", TableFile(kS9012, 0));
    Put("b.tbl", TableFile(kS1234));
    json result = RunJson({});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();
    EXPECT_EQ(result["answer"], "no_by_default");
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "declined");
    EXPECT_EQ(rows[1]["exit_status"], es::Declined);
    EXPECT_EQ(rows[1]["status"], "Загрузка таблицы не выполнена");
    EXPECT_NE(rows[1]["declined_question"].get<std::string>().find("Архивные значения"),
              std::string::npos);
    EXPECT_TRUE(benchMeters[1]->Images().empty());
    EXPECT_EQ(rows[2]["outcome"], "loaded") << "the other meter goes on";
    EXPECT_NE(errText.find("(the default without --yes)"), std::string::npos) << errText;

    for (int n = 1; n <= 2; ++n) benchMeters[n]->ClearRecords();
    result = RunJson({"--yes"});
    EXPECT_EQ(status, es::Done) << Printed();
    rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "loaded");
    EXPECT_TRUE(rows[1]["declined_question"].is_null());
    EXPECT_EQ(benchMeters[1]->Images().size(), 1U);
}

// A meter the window turns away, a file the load would rewrite, and several
// files for one meter: each skipped with its reason, the run incomplete.
TEST_F(BatchBench, SkippedMetersSayWhy) {
    sim::MeterConfig noFiles = TableMeter(kS1234);
    noFiles.type = 10;  // takes no files
    Meter(1, noFiles);
    Meter(2, TableMeter({0, 0, 0, 0}));
    Meter(3, TableMeter(kS5678));
    sim::TableFileRecipe typeOne;
    typeOne.type = 1;
    const auto rewritable = sim::MakeTableFile(typeOne);
    Put("type1.tbl", rewritable);
    json result = RunJson({"--yes", "--port", "1", "--port", "2"});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();
    EXPECT_EQ(result["summary"], (json{{"loaded", 0}, {"skipped", 2}, {"failed", 0}}));
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["exit_status"], es::TurnedAway);
    EXPECT_EQ(rows[2]["exit_status"], es::FileRefused);
    EXPECT_EQ(rows[2]["file"], "type1.tbl");
    EXPECT_NE(rows[2]["status"].get<std::string>().find("varnok load"), std::string::npos);
    EXPECT_NE(errText.find("varnok load"), std::string::npos) << errText;
    EXPECT_EQ(sim::ReadFile(Folder() + "/type1.tbl"), rewritable);

    Put("u1.tbl", TableFile(kS5678, 0));
    Put("u2.tbl", TableFile(kS5678, 1));
    result = RunJson({"--yes", "--port", "3"});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();
    const json several = RowsByPort(result)[3];
    EXPECT_EQ(several["exit_status"], es::FileRefused);
    EXPECT_TRUE(several["file"].is_null());
    EXPECT_NE(several["status"].get<std::string>().find("u1.tbl, u2.tbl"), std::string::npos)
        << several;
    rows[3] = several;
    for (const int port : {1, 2, 3}) {
        EXPECT_EQ(rows[port]["outcome"], "skipped") << rows[port];
        EXPECT_TRUE(rows[port]["sent_sha256"].is_null()) << rows[port];
        EXPECT_TRUE(benchMeters[port]->Images().empty()) << port;
    }
}

TEST_F(BatchBench, NoMeterFound) {
    Put("a.tbl", TableFile(kS9012));
    const json result = RunJson({});
    EXPECT_EQ(status, es::NoInstrument) << Printed();
    EXPECT_EQ(result["outcome"], "no_instrument");
    EXPECT_TRUE(RowsByPort(result).empty());
    EXPECT_TRUE(Journal().empty());
}

// A report that cannot be written, or a folder that cannot be read, stops
// the run before any port is opened.
TEST_F(BatchBench, AnUnusableReportOrFolderStopsBeforeAnythingIsSent) {
    Meter(1, TableMeter(kS9012));
    Put("a.tbl", TableFile(kS9012));
    json result = RunJson({"--report", dir.File("no-such-folder/record.csv")});
    EXPECT_EQ(status, es::FileFailed) << Printed();
    EXPECT_EQ(result["outcome"], "file_error");
    Run({"batch", dir.File("no-such-folder"), "--json"});
    EXPECT_EQ(status, es::FileFailed) << Printed();
    EXPECT_EQ(json::parse(outText)["outcome"], "file_error");
    EXPECT_TRUE(benchLines[1]->OpenPorts().empty());
    EXPECT_TRUE(benchMeters[1]->Received().empty());
}

// A file name that is not UTF-8 (CP1251 from a Windows machine): the record
// keeps it readable, the folder's files name it whole by its bytes.
TEST_F(BatchBench, NameThatIsNotUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16: every name reaches the program as UTF-8";
#endif
    Meter(1, TableMeter(kS9012));
    const std::string name = "\xCF\xF0\xE8\xE1\xEE\xF0.tbl";  // "Прибор" in CP1251
    Put(name, TableFile(kS9012));
    const json result = RunJson({"--report", dir.File("record.jsonl")});
    EXPECT_EQ(status, es::Done) << Printed();
    const std::string replaced = "\xEF\xBF\xBD";  // U+FFFD
    const auto rows = RowsByPort(result);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_NE(rows.at(1)["file"].get<std::string>().find(replaced), std::string::npos);
    EXPECT_EQ(result["files"][0]["name_bytes"], "cff0e8e1eef02e74626c");
    std::ifstream in(dir.File("record.jsonl"));
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_EQ(json::parse(first)["file"], rows.at(1)["file"]);
}

// JSON Lines: one object per meter, with exactly the record's fields.
TEST_F(BatchBench, JsonLinesRecord) {
    const auto file = TableFile(kS9012);
    Meter(1, TableMeter(kS9012));
    Put("a.tbl", file);
    const std::string report = dir.File("record.jsonl");
    Run({"batch", Folder(), "--report", report, "--station", "bench-7", "--operator", "olga"});
    ASSERT_EQ(status, es::Done) << Printed();
    std::ifstream in(report);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    const auto row = nlohmann::ordered_json::parse(first);
    std::size_t count = 0;
    const char* const* names = tool::RecordFieldNames(count);
    std::vector<std::string> keys;
    for (const auto& [key, value] : row.items()) keys.push_back(key);
    EXPECT_EQ(keys, std::vector<std::string>(names, names + count));
    EXPECT_EQ(row["sent_sha256"], ShaOf(file));
    EXPECT_EQ(row["port"], 1);
    EXPECT_EQ(row["station"], "bench-7");
    EXPECT_EQ(row["operator"], "olga");
    EXPECT_EQ(row["started"].get<std::string>().size(), 24U);
    EXPECT_FALSE(row["batch"].is_null());
    EXPECT_FALSE(row["hash"].is_null());
    EXPECT_FALSE(std::getline(in, first));
    // Without --json, one line per event and the summary.
    EXPECT_NE(outText.find("port  1 (COM1): loading a.tbl"), std::string::npos) << outText;
    EXPECT_NE(outText.find("Loaded 1, skipped 0, failed 0."), std::string::npos) << outText;
}

// Every meter batch identified has exactly one record in the journal, of
// its outcome, all of one batch; what it says was sent is what the meter
// received; a silent port has none.
TEST_F(BatchBench, EveryMeterIdentifiedHasOneRecordOfItsOutcome) {
    using tool::RecordOutcome;
    struct Case {
        sim::MeterConfig meter;
        std::optional<std::vector<std::uint8_t>> file;  // its own file in the folder
        RecordOutcome outcome;
        int exitStatus;
        bool sent;  // an image went to the meter
    };
    sim::MeterConfig typeOne = TableMeter(kS1234);
    typeOne.type = 1;  // takes a 260-byte image of its 276-byte file
    sim::TableFileRecipe typeOneFile;
    typeOneFile.type = 1;
    typeOneFile.serial = kS1234;
    sim::MeterConfig refuses = TableMeter(kS5678);
    refuses.finalReply = sim::kFinalRefused;
    sim::MeterConfig noFiles = TableMeter({0x31, 0x31, 0x31, 0x31});
    noFiles.type = 10;
    sim::MeterConfig asks = TableMeter({0x32, 0x32, 0x32, 0x32});
    asks.version = 40;
    asks.scale = 1;
    const std::map<int, Case> cases = {
        {1, {TableMeter(kS9012), TableFile(kS9012), RecordOutcome::Loaded, es::Done, true}},
        {2, {typeOne, sim::MakeTableFile(typeOneFile), RecordOutcome::Loaded, es::Done, true}},
        {3, {ParamMeter(), ParamFile(), RecordOutcome::Loaded, es::Done, true}},
        {4, {refuses, TableFile(kS5678), RecordOutcome::Failed, es::LinkLost, true}},
        {5, {TableMeter(kS4321), std::nullopt, RecordOutcome::Skipped, es::FileRefused, false}},
        {6, {noFiles, std::nullopt, RecordOutcome::Skipped, es::TurnedAway, false}},
        {7,
         {asks, TableFile({0x32, 0x32, 0x32, 0x32}), RecordOutcome::Declined, es::Declined, false}},
    };
    for (const auto& [port, c] : cases) {
        Meter(port, c.meter);
        if (c.file) Put("file-" + std::to_string(port), *c.file);
    }
    benchLines[8]->SetPort(8, sim::PortState::Silent);
    const json result = RunJson({});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();

    const std::vector<tool::LoadRecord> journal = Journal();
    ASSERT_EQ(journal.size(), cases.size());
    const std::map<int, json> rows = RowsByPort(result);
    std::map<int, tool::LoadRecord> byPort;
    for (const tool::LoadRecord& r : journal) {
        ASSERT_TRUE(r.port) << r.id;
        EXPECT_TRUE(byPort.emplace(*r.port, r).second) << "two records of port " << *r.port;
    }
    for (const auto& [port, c] : cases) {
        SCOPED_TRACE("port " + std::to_string(port));
        ASSERT_TRUE(byPort.contains(port));
        const tool::LoadRecord& r = byPort.at(port);
        EXPECT_EQ(r.outcome, c.outcome) << tool::RecordOutcomeName(r.outcome);
        EXPECT_EQ(r.exitStatus, c.exitStatus);
        EXPECT_EQ(r.batch, journal.front().batch);
        EXPECT_EQ(r.device, "COM" + std::to_string(port));
        EXPECT_TRUE(r.hash && r.ended);
        // --json's meter is the journal's record.
        EXPECT_EQ(json::parse(tool::RecordJson(r).dump()), rows.at(port));
        const auto& images = benchMeters[port]->Images();
        if (c.sent) {
            ASSERT_EQ(images.size(), 1U);
            EXPECT_EQ(r.sentSha256, ShaOf(images[0].bytes));
        } else {
            EXPECT_TRUE(images.empty());
            EXPECT_FALSE(r.sentSha256);
        }
        if (c.file) EXPECT_EQ(r.fileSha256, ShaOf(*c.file));
    }
    ASSERT_TRUE(journal.front().batch);
    EXPECT_EQ(journal.front().batch->size(), 36U);
    EXPECT_NE(byPort.at(2).sentSha256, byPort.at(2).fileSha256) << "the 260-byte image";
    EXPECT_TRUE(byPort.at(7).declinedQuestion);
}

// Sixteen meters in one batch: sixteen records, each exactly once, loaded,
// and the station's chain intact.
TEST_F(BatchBench, SixteenMetersSixteenRecords) {
    for (int n = 1; n <= 16; ++n) {
        const std::array<std::uint8_t, 4> serial{0x31, 0x30,
                                                 static_cast<std::uint8_t>('0' + n / 10),
                                                 static_cast<std::uint8_t>('0' + n % 10)};
        Meter(n, TableMeter(serial));
        Put("meter-" + std::to_string(n) + ".tbl", TableFile(serial));
    }
    const json result = RunJson({});
    ASSERT_EQ(status, es::Done) << Printed();
    std::set<std::string> jsonIds;
    for (const json& m : result["meters"]) jsonIds.insert(m["id"].get<std::string>());
    ASSERT_EQ(jsonIds.size(), 16U);

    std::string error;
    const auto journal = records::OpenSqliteJournal(JournalPath(), error);
    ASSERT_TRUE(journal) << error;
    const auto chains = journal->Chains(error);
    ASSERT_TRUE(chains) << error;
    EXPECT_EQ(chains->size(), 16U);
    std::set<std::string> ids;
    std::set<int> ports;
    for (const tool::LoadRecord& r : *chains) {
        EXPECT_TRUE(ids.insert(r.id).second) << r.id;
        ports.insert(r.port.value_or(0));
        EXPECT_EQ(r.outcome, tool::RecordOutcome::Loaded);
        EXPECT_EQ(r.batch, chains->front().batch);
    }
    EXPECT_EQ(ids, jsonIds);
    EXPECT_EQ(ports.size(), 16U);
    EXPECT_TRUE(tool::CheckChains(*chains).empty());
    EXPECT_EQ(Journal().size(), 16U) << "no record left unfinished";
}

// Clears the file-system capabilities of this thread (root's overriding of
// permissions), so that a folder without write permission refuses it as it
// refuses any user; restores them at the end.
class AsAnotherUser {
public:
    AsAnotherUser() : before_(geteuid() == 0 ? setfsuid(kNobody) : -1) {}
    ~AsAnotherUser() {
        if (before_ >= 0) setfsuid(static_cast<uid_t>(before_));
    }
    AsAnotherUser(const AsAnotherUser&) = delete;
    AsAnotherUser& operator=(const AsAnotherUser&) = delete;

private:
    static constexpr uid_t kNobody = 65534;
    int before_;
};

// A journal that cannot be used stops the run before any port is touched,
// says why and how to go on, and is left as it was; --no-record loads.
TEST_F(BatchBench, AnUnusableJournalStopsBeforeAnyByte) {
    struct Case {
        const char* name;
        std::function<std::string()> journal;  // makes it; its path
        bool asAnotherUser;
    };
    const std::vector<Case> cases = {
        {"not a database",
         [this] { return dir.WriteFile("notes.sqlite", "these are not records\n"); }, false},
        {"a folder that cannot be written",
         [this] {
             const std::string folder = dir.File("locked");
             std::filesystem::create_directory(folder);
             using std::filesystem::perms;
             std::filesystem::permissions(folder, perms::owner_read | perms::owner_exec |
                                                      perms::others_read | perms::others_exec);
             std::filesystem::permissions(
                 dir.Path(),
                 std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                 std::filesystem::perm_options::add);
             return folder + "/records.sqlite";
         },
         true},
    };
    Meter(1, TableMeter(kS9012));
    Put("a.tbl", TableFile(kS9012));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.journal();
        const bool existed = std::filesystem::exists(path);
        const auto before = existed ? sim::ReadFile(path) : std::vector<std::uint8_t>{};
        {
            const std::optional<AsAnotherUser> other =
                c.asAnotherUser ? std::make_optional<AsAnotherUser>() : std::nullopt;
            Run({"batch", Folder(), "--journal", path, "--json"});
        }
        EXPECT_EQ(status, es::NoJournal) << Printed();
        const json result = json::parse(outText);
        EXPECT_EQ(result["exit_status"], es::NoJournal);
        EXPECT_EQ(result["outcome"], tool::FactsOf(tool::BatchEnd::NoJournal).key);
        EXPECT_EQ(result["journal"], path);
        EXPECT_NE(errText.find("--no-record"), std::string::npos) << errText;
        EXPECT_TRUE(benchMeters[1]->Received().empty());
        EXPECT_TRUE(benchLines[1]->OpenPorts().empty());
        ASSERT_EQ(std::filesystem::exists(path), existed) << "the journal is left as it was";
        if (existed) EXPECT_EQ(sim::ReadFile(path), before);
    }
    Run({"batch", Folder(), "--no-record"});
    EXPECT_EQ(status, es::Done) << Printed();
    EXPECT_NE(outText.find("No record of this run is kept (--no-record)."), std::string::npos);
    EXPECT_EQ(benchMeters[1]->Images().size(), 1U);
}

// The test's journal, watched: what each meter had received when its
// record was begun, and a refusal of the records of one port.
class WatchedJournal final : public tool::RecordJournal {
public:
    WatchedJournal(std::unique_ptr<tool::RecordJournal> inner,
                   std::function<bool(const tool::LoadRecord&)> begun)
        : inner_(std::move(inner)), begun_(std::move(begun)) {}
    bool Begin(const tool::LoadRecord& record, std::string& error) override {
        if (!begun_(record)) {
            error = "disk I/O error";
            return false;
        }
        return inner_->Begin(record, error);
    }
    bool Finish(tool::LoadRecord& record, std::string& error) override {
        return inner_->Finish(record, error);
    }
    std::optional<std::vector<tool::LoadRecord>> List(const tool::RecordFilter& filter,
                                                      std::string& error) override {
        return inner_->List(filter, error);
    }
    std::optional<std::vector<tool::LoadRecord>> Chains(std::string& error) override {
        return inner_->Chains(error);
    }
    std::optional<std::vector<tool::LoadRecord>> Pending(std::string& error) override {
        return inner_->Pending(error);
    }
    std::optional<std::int64_t> PendingCount(std::string& error) override {
        return inner_->PendingCount(error);
    }
    bool MarkPushed(const std::vector<std::string>& ids, std::string& error) override {
        return inner_->MarkPushed(ids, error);
    }

private:
    std::unique_ptr<tool::RecordJournal> inner_;
    std::function<bool(const tool::LoadRecord&)> begun_;
};

// Each meter's record is committed before the first byte of its file goes
// to it; a meter whose record cannot be committed gets no byte of its file,
// the others load, and the run ends with the journal's status.
TEST_F(BatchBench, ARecordIsBegunBeforeTheFirstByteOfItsFile) {
    Meter(1, TableMeter(kS9012));
    Meter(2, TableMeter(kS1234));
    Put("a.tbl", TableFile(kS9012));
    Put("b.tbl", TableFile(kS1234));
    std::mutex mutex;
    std::map<int, std::size_t> receivedAtBegin;
    env.openJournal = [&](const std::string& p, bool,
                          std::string& e) -> std::unique_ptr<tool::RecordJournal> {
        auto inner = records::OpenSqliteJournal(p, e);
        if (!inner) return nullptr;
        return std::make_unique<WatchedJournal>(std::move(inner), [&](const tool::LoadRecord& r) {
            const int port = r.port.value_or(0);
            const std::lock_guard<std::mutex> lock(mutex);
            receivedAtBegin[port] = benchMeters[port]->Received().size();
            return port != 2;
        });
    };
    const json result = RunJson({});
    EXPECT_EQ(status, es::NoJournal) << Printed();
    EXPECT_EQ(result["outcome"], tool::FactsOf(tool::BatchEnd::NoJournal).key);
    EXPECT_NE(errText.find("disk I/O error"), std::string::npos) << errText;
    // Each record was begun before one byte of the file went to its meter.
    ASSERT_EQ(benchMeters[1]->Images().size(), 1U);
    ASSERT_EQ(receivedAtBegin.count(1), 1U);
    EXPECT_LE(receivedAtBegin[1] + benchMeters[1]->Images()[0].bytes.size(),
              benchMeters[1]->Received().size());
    EXPECT_EQ(receivedAtBegin[2], benchMeters[2]->Received().size()) << "nothing sent after it";
    EXPECT_TRUE(benchMeters[2]->Images().empty());
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "loaded");
    EXPECT_EQ(rows[2]["outcome"], "failed");
    EXPECT_EQ(rows[2]["exit_status"], es::NoJournal);
    EXPECT_TRUE(rows[2]["sent_sha256"].is_null());
    const auto journal = Journal();
    ASSERT_EQ(journal.size(), 1U) << "only the record that could be committed";
    EXPECT_EQ(journal[0].port, 1);
}

// A stop signal during the transfers: the transfer on the line finishes,
// nothing new starts, the record is written and the run ends interrupted.
TEST_F(BatchBench, StopDuringATransferLetsItFinish) {
    Meter(1, TableMeter(kS9012));
    Meter(2, TableMeter(kS1234));
    Put("a.tbl", TableFile(kS9012));
    Put("b.tbl", TableFile(kS1234));
    hooks[1]->atFirstImageByte = [this] { stop(); };
    const std::string report = dir.File("record.csv");
    const json result = RunJson({"--report", report});
    EXPECT_EQ(status, es::Interrupted) << Printed();
    EXPECT_EQ(result["outcome"], "interrupted");
    EXPECT_TRUE(result["interrupted"].get<bool>());
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "loaded") << "the transfer on the line finished";
    EXPECT_EQ(benchMeters[1]->Images().size(), 1U);
    // The other meter finished its load, never began it, or was not even
    // probed when the signal came.
    const std::string other = rows.contains(2) ? rows[2]["outcome"] : json("not probed");
    EXPECT_TRUE(other == "loaded" || other == "interrupted" || other == "not probed") << other;
    EXPECT_EQ(benchMeters[2]->Images().size(), other == "loaded" ? 1U : 0U);
    EXPECT_EQ(Journal().size(), rows.size());
    std::ifstream in(report);
    std::string header;
    EXPECT_TRUE(std::getline(in, header));
    for (int n = 1; n <= 2; ++n) EXPECT_FALSE(benchLines[n]->IsAnyPortOpen());
}

// A stop signal while a port is probed: its meter's load never begins.
TEST_F(BatchBench, StopWhileProbingStartsNoLoad) {
    Meter(1, TableMeter(kS9012));
    Meter(2, TableMeter(kS1234));
    Put("a.tbl", TableFile(kS9012));
    Put("b.tbl", TableFile(kS1234));
    hooks[1]->atOpen = [this] { stop(); };
    const json result = RunJson({});
    EXPECT_EQ(status, es::Interrupted) << Printed();
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "interrupted");
    EXPECT_EQ(rows[1]["exit_status"], es::Interrupted);
    EXPECT_TRUE(rows[1]["sent_sha256"].is_null());
    EXPECT_TRUE(benchMeters[1]->Images().empty());
    // The other port's worker may have been done before the signal came.
    if (rows.contains(2)) {
        const std::string other = rows[2]["outcome"];
        EXPECT_TRUE(other == "loaded" || other == "interrupted") << other;
        EXPECT_EQ(benchMeters[2]->Images().size(), other == "loaded" ? 1U : 0U);
    }
}

}  // namespace
}  // namespace varnok::test
