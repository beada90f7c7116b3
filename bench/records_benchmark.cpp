// Times what the records of loads cost: a table load through varnok's
// commands with its record (the journal opened, the record begun and
// finished: two commits with synchronous=FULL) beside the same load with
// --no-record, over flowmeter-sim on a pseudo-terminal; and
// `varnok records --serial N` as the user runs it, over a journal of
// 100,000 records.
//
//   build/bench/records_benchmark [rounds]
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadTiming.h"
#include "ProgramTiming.h"
#include "frontend/Version.h"
#include "linux/serial/MappedPortOps.h"
#include "linux/serial/PortNames.h"
#include "records/SqliteJournal.h"
#include "sim/SampleFiles.h"
#include "support/FixedPortLayer.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "tool/ToolMain.h"

namespace {

using varnok::bench::Clock;
using varnok::bench::Median;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The load with its record and without, alternately.
bool TimeRecording(int rounds) {
    varnok::test::TempDir dir;
    const std::string path = dir.File("table.tbl");
    varnok::sim::WriteFile(path, varnok::sim::MakeTableFile());
    varnok::test::SimProcess meter(FLOWMETER_SIM,
                                   {"--type", "7", "--version", "41", "--serial", "39303132"});
    varnok::posix::MappedPortOps port;
    // Lock files for the port are kept in this run's own folder, apart from the system's lock
    // folders.
    port.SetLockFolders({dir.Path().string()});
    port.Map(1, meter.Path());
    varnok::SteadyClock steady;
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The tool writes its output and its errors to the one sink, so a terminal's speed does not
    // enter the times. The sink has to stay open until the last RunTool call has returned.
    varnok::tool::Environment env(steady, sink, sink);
    varnok::test::UseFixedPorts(env, port, steady, varnok::posix::PortDeviceName);
    env.hostName = "bench";
    env.loginName = "bench";
    // Neither command below names a journal, so the recorded load uses this path. The file stays
    // for the whole run: the first round finds none, the later ones open what is already there.
    env.defaultJournalPath = dir.File("records.sqlite");
    env.openJournal = [](const std::string& p, bool, std::string& error) {
        return varnok::records::OpenSqliteJournal(p, error);
    };
    std::vector<double> withMs;
    std::vector<double> withoutMs;
    bool ok = true;
    // The two loads of a round run back to back, so a slow spell of the machine falls on both
    // series. A failed load ends the loop.
    for (int i = 0; i < rounds && ok; ++i) {
        auto started = Clock::now();
        ok = varnok::tool::RunTool({"load", path, "--port", "1"}, env) == 0;
        withMs.push_back(MsSince(started));
        started = Clock::now();
        // When the recorded load failed, && skips this one and a time near zero is pushed. It is
        // never printed, because both series are dropped below once ok is false.
        ok = ok && varnok::tool::RunTool({"load", path, "--port", "1", "--no-record"}, env) == 0;
        withoutMs.push_back(MsSince(started));
    }
    std::fclose(sink);
    if (!ok) {
        std::fprintf(stderr, "recording: a load did not complete\n");
        return false;
    }
    const double with = Median(withMs);
    const double without = Median(withoutMs);
    // The target is a difference of medians, not a ratio: 128 ms with the record and 120 ms
    // without is 8 ms over, so met. A missed target is only printed; the function still returns
    // true.
    std::printf("%-30s median %8.2f ms  without %.2f ms  (target <= without + 10 ms: %s)\n",
                "load, table, with its record", with, without,
                with - without <= 10.0 ? "met" : "MISSED");
    std::fflush(stdout);
    return true;
}

// A journal of n finished records of 4 stations and 2,000 meters, written
// in one transaction.
bool FillJournal(const std::string& path, int n) {
    std::string error;
    // The INSERT below needs the records table, which no statement here creates, so the journal's
    // own open has to come first. Its result is used for this test only, and the rows then go in
    // through a plain SQLite connection.
    if (!varnok::records::OpenSqliteJournal(path, error)) {
        std::fprintf(stderr, "journal: %s\n", error.c_str());
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
    // With one transaction around all rows and no waiting for the disk, 100,000 inserts do not
    // cost a commit each. The setting belongs to this connection and is not stored in the file.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO records (id, station, operator, started, ended, port, device, "
                       "type, version, serial, file, kind, file_sha256, sent_sha256, outcome, "
                       "exit_status, status, program_version, previous, hash, seq) VALUES "
                       "(?1, ?2, 'op', ?3, ?3, 1, '/dev/ttyUSB0', 7, 41, ?4, ?5, 'table', ?6, ?6, "
                       "'loaded', 0, 'done', '" VARNOK_VERSION "', ?7, ?8, ?9)",
                       -1, &insert, nullptr);
    // The hash of the latest record of each station, empty until the station has one. It links
    // each new row to the one before it.
    std::vector<std::string> heads(4);
    for (int i = 0; i < n; ++i) {
        // Stations take turns. As 2000 is a multiple of 4, all records of one serial number fall
        // to one station: serial 1005 comes from i = 5, 2005, 4005 and so on, always station 1.
        const int station = i % 4;
        const std::string id = varnok::tool::NewUuid();
        char started[32];
        // The divisors keep every field within a valid date, with days ending at 28. Times do not
        // rise steadily with i: i = 11199 falls on 28 February, i = 11200 on 1 February.
        std::snprintf(started, sizeof started, "2026-%02d-%02dT%02d:%02d:%02d.000Z",
                      1 + i / 10000 % 12, 1 + i / 400 % 28, i / 60 % 24, i % 60, i % 57);
        const std::string stationName = "bench-" + std::to_string(station);
        const std::string file = std::to_string(1000 + i % 2000) + ".tbl";
        const std::string hash = varnok::tool::NewUuid() + varnok::tool::NewUuid();
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, stationName.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, started, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, 1000 + i % 2000);
        sqlite3_bind_text(insert, 5, file.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 6, hash.c_str(), -1, SQLITE_TRANSIENT);
        // A station's first record has no predecessor, so its previous is NULL rather than an
        // empty string.
        if (heads[station].empty()) {
            sqlite3_bind_null(insert, 7);
        } else {
            sqlite3_bind_text(insert, 7, heads[station].c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_text(insert, 8, hash.c_str(), -1, SQLITE_TRANSIENT);
        // The number counts within a station, from 1: i = 0 to 3 give 1, i = 4 to 7 give 2, and i
        // = 99999 gives 25000.
        sqlite3_bind_int(insert, 9, i / 4 + 1);
        heads[station] = hash;
        if (sqlite3_step(insert) != SQLITE_DONE) {
            std::fprintf(stderr, "journal: %s\n", sqlite3_errmsg(db));
            return false;
        }
        // A reset keeps the bound values, so each pass has to bind all nine again, the NULL
        // included.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// Runs the program; the time in ms, or -1 when it did not succeed.
double TimeProgram(const std::vector<std::string>& args) {
    int status = 0;
    const double ms = varnok::bench::TimeProgram(args, status);
    // A program that could not run has already given -1 and left status at 0, so that -1 passes
    // through. A nonzero exit status turns a measured time into -1 too.
    return status != 0 ? -1 : ms;
}

bool TimeQuery(int rounds) {
    constexpr int kRecords = 100000;
    varnok::test::TempDir dir;
    const std::string journal = dir.File("records.sqlite");
    // Filling the journal is left out of the times; all rounds then query the same file.
    if (!FillJournal(journal, kRecords)) return false;
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        // Each round asks for another serial number in the range 1000 to 2999: round 1 asks for
        // 1037, round 55 for 1035 (2035 % 2000 = 35). As 37 shares no factor with 2000, none comes
        // back within 2000 rounds. With 100,000 records, each number has 50.
        const double t = TimeProgram({VARNOK, "records", "--journal", journal, "--serial",
                                      std::to_string(1000 + i * 37 % 2000)});
        if (t < 0) {
            std::fprintf(stderr, "records: varnok records did not succeed\n");
            return false;
        }
        ms.push_back(t);
    }
    varnok::bench::PrintTimings("records --serial, 100000 kept", ms, 50);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::printf("records, %d runs each\n", rounds);
    bool ok = TimeRecording(rounds);
    // The call stands before && so that the query is timed even when the recording part failed.
    ok = TimeQuery(rounds) && ok;
    return ok ? 0 : 1;
}
