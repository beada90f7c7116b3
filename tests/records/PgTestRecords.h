#pragma once
// Finished load records for the server's tests: every field set the way a
// real load sets it, texts that quote and that are not ASCII, each station's
// records chained and hashed as the journal does.
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tool/records/LoadRecord.h"

namespace varnok::test {

// What tells the records of a test apart.
struct RecordFacts {
    std::string id;
    std::string station;
    std::string started;
    std::optional<int> serial;
    std::optional<std::string> file;
    tool::RecordOutcome outcome = tool::RecordOutcome::Loaded;
};

inline tool::LoadRecord FinishedRecord(const RecordFacts& facts) {
    tool::LoadRecord r;
    r.id = facts.id;
    r.batch = facts.outcome == tool::RecordOutcome::Skipped
                  ? std::optional<std::string>("batch-" + facts.station)
                  : std::nullopt;
    r.station = facts.station;
    r.operatorName = "Ivanova \"Olga\" O'Neil";
    r.started = facts.started;
    r.ended = facts.started.substr(0, 20) + "999Z";
    r.port = 3;
    r.device = "/dev/ttyUSB2";
    r.type = 7;
    r.version = 41;
    r.serial = facts.serial;
    r.file = facts.file;
    r.kind = facts.file ? std::optional<std::string>("table") : std::nullopt;
    r.fileSha256 = std::string(64, 'c');
    r.sentSha256 = facts.outcome == tool::RecordOutcome::Loaded
                       ? std::optional<std::string>(std::string(64, 'e'))
                       : std::nullopt;
    r.outcome = facts.outcome;
    r.exitStatus = facts.outcome == tool::RecordOutcome::Loaded ? 0 : 5;
    r.status = facts.outcome == tool::RecordOutcome::Loaded ? "Загрузка завершена" : "Отказ: $1";
    r.declinedQuestion = facts.outcome == tool::RecordOutcome::Declined
                             ? std::optional<std::string>("Заменить таблицу?")
                             : std::nullopt;
    r.programVersion = "2.3";
    return r;
}

// Links records (one station's, oldest first) into its chain: places from
// 1, each previous the hash of the one before.
inline void ChainRecords(std::vector<tool::LoadRecord>& records) {
    std::optional<std::string> previous;
    std::int64_t seq = 0;
    for (tool::LoadRecord& r : records) {
        r.chainSeq = ++seq;
        r.previous = previous;
        r.hash = tool::RecordHash(r);
        previous = r.hash;
    }
}

// count chained records of one station, a second apart, random ids.
inline std::vector<tool::LoadRecord> StationRecords(const std::string& station, int count) {
    std::vector<tool::LoadRecord> records;
    records.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        char started[32];
        std::snprintf(started, sizeof started, "2026-03-01T%02d:%02d:%02d.000Z", i / 3600,
                      i / 60 % 60, i % 60);
        records.push_back(FinishedRecord(
            {tool::NewUuid(), station, started, 39303100 + i, "meter-" + std::to_string(i) + ".tbl",
             i % 4 == 0 ? tool::RecordOutcome::Failed : tool::RecordOutcome::Loaded}));
    }
    ChainRecords(records);
    return records;
}

}  // namespace varnok::test
