// varnok batch over simulated meters, one simulated line and clock per
// port as each worker has its own port layer: each meter its own file, the
// loads side by side through the same core as varnok load, the record, the
// questions, a stop signal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>

#include "ToolFixture.h"
#include "sim/SampleFiles.h"
#include "tool/Outcomes.h"
#include "tool/PortDecorators.h"
#include "tool/Sha256.h"

namespace varnok::test {
namespace {

namespace es = tool::exit_status;
using nlohmann::json;

sim::MeterConfig BatchTableMeter(std::array<std::uint8_t, 4> serial) {
    sim::MeterConfig m;
    m.type = 7;
    m.version = 41;
    m.serial = serial;
    return m;
}

sim::MeterConfig BatchParamMeter() {
    sim::MeterConfig m;
    m.type = 5;
    m.version = 35;
    m.serial = {0x36, 0x32, 0x31, 0x37};  // 6217
    return m;
}

std::vector<std::uint8_t> BatchTableFile(std::array<std::uint8_t, 4> serial,
                                         std::uint8_t scale = 0) {
    sim::TableFileRecipe r;
    r.serial = serial;
    r.scale = scale;
    r.contentSeed = serial[3];
    return sim::MakeTableFile(r);
}

constexpr std::array<std::uint8_t, 4> kS9012{0x39, 0x30, 0x31, 0x32};
constexpr std::array<std::uint8_t, 4> kS1234{0x31, 0x32, 0x33, 0x34};
constexpr std::array<std::uint8_t, 4> kS5678{0x35, 0x36, 0x37, 0x38};
constexpr std::array<std::uint8_t, 4> kS4321{0x34, 0x33, 0x32, 0x31};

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
// test's hand.
class BatchBench : public ToolFixture {
protected:
    BatchBench() {
        std::filesystem::create_directory(Folder());
        for (int n = 1; n <= 16; ++n) {
            benchLines[n] = std::make_unique<sim::SimLine>();
            hooks[n] = std::make_unique<HookedPort>(*benchLines[n]);
        }
        env.workerPort = [this](int n) {
            tool::WorkerPort p;
            p.ports = hooks[n].get();
            p.clock = benchLines[n].get();
            return p;
        };
        env.catchStops = [this](std::function<void()> onStop) -> std::shared_ptr<void> {
            stop = std::move(onStop);
            return std::make_shared<int>(0);
        };
    }

    std::string Folder() const { return dir.File("bench"); }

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
    Meter(1, BatchTableMeter(kS9012));
    Meter(2, BatchTableMeter(kS1234));
    Meter(3, BatchParamMeter());
    Meter(4, [] {
        sim::MeterConfig m = BatchTableMeter(kS5678);
        m.finalReply = sim::kFinalRefused;
        return m;
    }());
    Meter(5, BatchTableMeter(kS4321));
    benchLines[6]->SetPort(6, sim::PortState::Silent);
    const auto f9012 = BatchTableFile(kS9012);
    const auto f1234 = BatchTableFile(kS1234);
    sim::ParamFileRecipe pr;
    const auto f6217 = sim::MakeParamFile(pr);
    Put("a-9012.tbl", f9012);
    Put("b-1234.tbl", f1234);
    Put("c-6217.par", f6217);
    Put("d-5678.tbl", BatchTableFile(kS5678));
    auto spoiled = BatchTableFile(kS4321);
    spoiled[5] ^= 0xFF;
    Put("e-damaged.tbl", spoiled);
    Put("f-notes.txt", {'h', 'i', '\n'});
    std::filesystem::create_directory(Folder() + "/sub");
    sim::WriteFile(Folder() + "/sub/x-4321.tbl", BatchTableFile(kS4321));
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
        EXPECT_EQ(row["outcome"], "done") << row;
        EXPECT_EQ(row["exit_status"], es::Done);
        EXPECT_EQ(row["status"], "Загрузка завершена");
        EXPECT_EQ(row["sha256_before"], ShaOf(bytes));
        EXPECT_EQ(row["sha256_sent"], ShaOf(bytes)) << "a full image is the file itself";
        EXPECT_EQ(row["sha256_after"], ShaOf(bytes));
        ASSERT_EQ(benchMeters[port]->Images().size(), 1U);
        EXPECT_EQ(benchMeters[port]->Images()[0].bytes, bytes);
    }
    EXPECT_EQ(rows[1]["file"], "a-9012.tbl");
    EXPECT_EQ(rows[1]["serial"], 9012);
    EXPECT_EQ(rows[1]["device"], "COM1");
    EXPECT_EQ(rows[3]["file"], "c-6217.par");
    EXPECT_EQ(rows[3]["type"], 5);
    EXPECT_EQ(rows[4]["outcome"], "link_lost");
    EXPECT_EQ(rows[4]["exit_status"], es::LinkLost);
    EXPECT_EQ(rows[4]["status"], "Соединение разорвано");
    EXPECT_FALSE(rows[4]["sha256_sent"].is_null());
    EXPECT_EQ(rows[5]["outcome"], "no_file");
    EXPECT_EQ(rows[5]["exit_status"], es::FileRefused);
    EXPECT_TRUE(rows[5]["sha256_sent"].is_null());
    EXPECT_TRUE(benchMeters[5]->Images().empty());
    EXPECT_TRUE(benchMeters[5]->Received().size() < 20) << "only its identification";

    // The refused files have rows of their own; the subfolder is not read.
    std::map<std::string, std::string> refused;
    for (const json& row : result["meters"]) {
        if (row["port"].is_null()) refused[row["file"]] = row["outcome"];
    }
    EXPECT_EQ(refused, (std::map<std::string, std::string>{{"e-damaged.tbl", "bad_check_codes"},
                                                           {"f-notes.txt", "wrong_size"}}));
    EXPECT_EQ(result["files"].size(), 6U);
    EXPECT_EQ(errText.find("x-4321"), std::string::npos);

    // The folder is as it was.
    EXPECT_EQ(sim::ReadFile(Folder() + "/a-9012.tbl"), f9012);

    // The record: a header and one row per meter and per refused file; the
    // header once when rows are appended.
    const auto lines = [&] {
        std::ifstream in(report);
        std::vector<std::string> all;
        for (std::string l; std::getline(in, l);) all.push_back(l);
        return all;
    };
    ASSERT_EQ(lines().size(), 8U);
    EXPECT_EQ(lines()[0].rfind("start_time,port,device,type,version,serial,file,sha256_before,"
                               "sha256_sent,sha256_after,outcome,status,exit_status,duration_ms",
                               0),
              0U);
    std::size_t withHash = 0;
    for (const std::string& l : lines()) {
        if (l.find(ShaOf(f9012)) != std::string::npos) ++withHash;
    }
    EXPECT_EQ(withHash, 1U);
    for (int n = 1; n <= 5; ++n) benchMeters[n]->ClearRecords();
    Run({"batch", Folder(), "--report", report, "--port", "1"});
    EXPECT_EQ(status, es::Done) << Printed();
    ASSERT_EQ(lines().size(), 11U);  // the first run's, then one meter and the two files
    EXPECT_EQ(lines()[8].find("start_time"), std::string::npos);
    for (int n = 1; n <= 16; ++n) {
        EXPECT_TRUE(benchLines[n]->Violations().empty()) << n;
        EXPECT_FALSE(benchLines[n]->IsAnyPortOpen()) << n;
    }
}

// batch sends a meter exactly what varnok load sends it.
TEST_F(BatchBench, SendsTheBytesOfASingleLoad) {
    const auto file = BatchTableFile(kS9012);
    Put("only.tbl", file);
    sim::FlowMeter& benchMeter = Meter(3, BatchTableMeter(kS9012));
    Run({"batch", Folder(), "--port", "3"});
    ASSERT_EQ(status, es::Done) << Printed();
    Attach(3, BatchTableMeter(kS9012));
    ASSERT_EQ(Run({"load", Write("single.tbl", file), "--port", "3"}), es::Done) << Printed();
    EXPECT_EQ(benchMeter.Received(), meters.back()->Received());
    EXPECT_EQ(benchMeter.ExchangeKinds(), meters.back()->ExchangeKinds());
}

// --port limits the bench to the ports named: the others are never opened.
TEST_F(BatchBench, PortOptionLimitsTheBench) {
    Meter(1, BatchTableMeter(kS9012));
    Meter(2, BatchTableMeter(kS1234));
    Put("a.tbl", BatchTableFile(kS9012));
    Put("b.tbl", BatchTableFile(kS1234));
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
    sim::MeterConfig asks = BatchTableMeter(kS9012);
    asks.version = 40;  // asks before rescaling
    asks.scale = 1;
    Meter(1, asks);
    Meter(2, BatchTableMeter(kS1234));
    Put("a.tbl", BatchTableFile(kS9012, 0));
    Put("b.tbl", BatchTableFile(kS1234));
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
    EXPECT_EQ(rows[2]["outcome"], "done") << "the other meter goes on";
    EXPECT_NE(errText.find("(the default without --yes)"), std::string::npos) << errText;

    for (int n = 1; n <= 2; ++n) benchMeters[n]->ClearRecords();
    result = RunJson({"--yes"});
    EXPECT_EQ(status, es::Done) << Printed();
    rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "done");
    EXPECT_TRUE(rows[1]["declined_question"].is_null());
    EXPECT_EQ(benchMeters[1]->Images().size(), 1U);
}

// A meter the window turns away, a file the load would rewrite, and several
// files for one meter: each skipped with its reason, the run incomplete.
TEST_F(BatchBench, SkippedMetersSayWhy) {
    sim::MeterConfig noFiles = BatchTableMeter(kS1234);
    noFiles.type = 10;  // takes no files
    Meter(1, noFiles);
    sim::MeterConfig noSerial = BatchTableMeter({0, 0, 0, 0});
    Meter(2, noSerial);
    sim::TableFileRecipe typeOne;
    typeOne.type = 1;
    const auto rewritable = sim::MakeTableFile(typeOne);
    Put("type1.tbl", rewritable);
    const json result = RunJson({"--yes"});
    EXPECT_EQ(status, es::BatchIncomplete) << Printed();
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "not_supported");
    EXPECT_EQ(rows[1]["exit_status"], es::TurnedAway);
    EXPECT_EQ(rows[2]["outcome"], "would_rewrite");
    EXPECT_EQ(rows[2]["file"], "type1.tbl");
    EXPECT_NE(errText.find("varnok load"), std::string::npos) << errText;
    EXPECT_TRUE(benchMeters[2]->Images().empty());
    EXPECT_EQ(sim::ReadFile(Folder() + "/type1.tbl"), rewritable);
}

TEST_F(BatchBench, NoMeterFound) {
    Put("a.tbl", BatchTableFile(kS9012));
    const json result = RunJson({});
    EXPECT_EQ(status, es::NoInstrument) << Printed();
    EXPECT_EQ(result["outcome"], "no_instrument");
    EXPECT_TRUE(RowsByPort(result).empty());
}

// A report that cannot be written, or a folder that cannot be read, stops
// the run before any port is opened.
TEST_F(BatchBench, AnUnusableReportOrFolderStopsBeforeAnythingIsSent) {
    Meter(1, BatchTableMeter(kS9012));
    Put("a.tbl", BatchTableFile(kS9012));
    json result = RunJson({"--report", dir.File("no-such-folder/record.csv")});
    EXPECT_EQ(status, es::FileFailed) << Printed();
    EXPECT_EQ(result["outcome"], "file_error");
    Run({"batch", dir.File("no-such-folder"), "--json"});
    EXPECT_EQ(status, es::FileFailed) << Printed();
    EXPECT_EQ(json::parse(outText)["outcome"], "file_error");
    EXPECT_TRUE(benchLines[1]->OpenPorts().empty());
    EXPECT_TRUE(benchMeters[1]->Received().empty());
}

// A file name that is not UTF-8 (CP1251 from a Windows machine) keeps the
// output JSON and names the file whole by its bytes.
TEST_F(BatchBench, NameThatIsNotUtf8) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names are UTF-16: every name reaches the program as UTF-8";
#endif
    Meter(1, BatchTableMeter(kS9012));
    const std::string name = "\xCF\xF0\xE8\xE1\xEE\xF0.tbl";  // "Прибор" in CP1251
    Put(name, BatchTableFile(kS9012));
    const json result = RunJson({"--report", dir.File("record.jsonl")});
    EXPECT_EQ(status, es::Done) << Printed();
    const auto rows = RowsByPort(result);
    ASSERT_EQ(rows.size(), 1U);
    EXPECT_EQ(rows.at(1)["file_bytes"], "cff0e8e1eef02e74626c");
    std::ifstream in(dir.File("record.jsonl"));
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    EXPECT_EQ(json::parse(first)["file_bytes"], "cff0e8e1eef02e74626c");
}

// JSON Lines: one object per row with the record's members.
TEST_F(BatchBench, JsonLinesRecord) {
    const auto file = BatchTableFile(kS9012);
    Meter(1, BatchTableMeter(kS9012));
    Put("a.tbl", file);
    const std::string report = dir.File("record.jsonl");
    Run({"batch", Folder(), "--report", report});
    ASSERT_EQ(status, es::Done) << Printed();
    std::ifstream in(report);
    std::string first;
    ASSERT_TRUE(std::getline(in, first));
    const json row = json::parse(first);
    for (const char* key :
         {"start_time", "port", "device", "type", "version", "serial", "file", "sha256_before",
          "sha256_sent", "sha256_after", "outcome", "status", "exit_status", "duration_ms"}) {
        EXPECT_TRUE(row.contains(key)) << key;
    }
    EXPECT_EQ(row["sha256_sent"], ShaOf(file));
    EXPECT_GT(row["duration_ms"].get<int>(), 0);
    EXPECT_EQ(row["start_time"].get<std::string>().size(), 20U);
    EXPECT_FALSE(std::getline(in, first));
    // Without --json, one line per event and the summary.
    EXPECT_NE(outText.find("port  1 (COM1): loading a.tbl"), std::string::npos) << outText;
    EXPECT_NE(outText.find("Loaded 1, skipped 0, failed 0."), std::string::npos) << outText;
}

// A stop signal during the transfers: the transfer on the line finishes,
// nothing new starts, the record is written and the run ends interrupted.
TEST_F(BatchBench, StopDuringATransferLetsItFinish) {
    Meter(1, BatchTableMeter(kS9012));
    Meter(2, BatchTableMeter(kS1234));
    Put("a.tbl", BatchTableFile(kS9012));
    Put("b.tbl", BatchTableFile(kS1234));
    hooks[1]->atFirstImageByte = [this] { stop(); };
    const std::string report = dir.File("record.csv");
    const json result = RunJson({"--report", report});
    EXPECT_EQ(status, es::Interrupted) << Printed();
    EXPECT_EQ(result["outcome"], "interrupted");
    EXPECT_TRUE(result["interrupted"].get<bool>());
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "done") << "the transfer on the line finished";
    EXPECT_EQ(benchMeters[1]->Images().size(), 1U);
    // The other meter finished its load, never began it, or was not even
    // probed when the signal came.
    const std::string other = rows.contains(2) ? rows[2]["outcome"] : json("not probed");
    EXPECT_TRUE(other == "done" || other == "interrupted" || other == "not probed") << other;
    EXPECT_EQ(benchMeters[2]->Images().size(), other == "done" ? 1U : 0U);
    std::ifstream in(report);
    std::string header;
    EXPECT_TRUE(std::getline(in, header));
    for (int n = 1; n <= 2; ++n) EXPECT_FALSE(benchLines[n]->IsAnyPortOpen());
}

// A stop signal while a port is probed: its meter's load never begins.
TEST_F(BatchBench, StopWhileProbingStartsNoLoad) {
    Meter(1, BatchTableMeter(kS9012));
    Meter(2, BatchTableMeter(kS1234));
    Put("a.tbl", BatchTableFile(kS9012));
    Put("b.tbl", BatchTableFile(kS1234));
    hooks[1]->atOpen = [this] { stop(); };
    const json result = RunJson({});
    EXPECT_EQ(status, es::Interrupted) << Printed();
    auto rows = RowsByPort(result);
    EXPECT_EQ(rows[1]["outcome"], "interrupted");
    EXPECT_EQ(rows[1]["exit_status"], es::Interrupted);
    EXPECT_TRUE(rows[1]["sha256_sent"].is_null());
    EXPECT_TRUE(benchMeters[1]->Images().empty());
    // The other port's worker may have been done before the signal came.
    if (rows.contains(2)) {
        const std::string other = rows[2]["outcome"];
        EXPECT_TRUE(other == "done" || other == "interrupted") << other;
        EXPECT_EQ(benchMeters[2]->Images().size(), other == "done" ? 1U : 0U);
    }
}

}  // namespace
}  // namespace varnok::test
