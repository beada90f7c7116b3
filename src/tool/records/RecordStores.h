#pragma once
// Where records are kept: the journal on each PC, and the server where a
// service centre's benches meet. Each system supplies them (Environment);
// the commands never learn what database is behind them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/records/LoadRecord.h"

namespace varnok::tool {

// Which records a listing takes; an unset member takes every record.
struct RecordFilter {
    std::optional<int> serial;
    std::optional<std::string> file;
    std::optional<std::string> since;  // started at or after (ISO 8601 text, UTC)
    std::optional<std::string> until;  // started before
    std::optional<std::string> station;
    std::optional<RecordOutcome> outcome;
};

// What both places answer.
class RecordSource {
public:
    virtual ~RecordSource() = default;
    // The records the filter takes, newest first (by started, then id).
    virtual std::optional<std::vector<LoadRecord>> List(const RecordFilter& filter,
                                                        std::string& error) = 0;
    // Every finished record, by station and then chain position, for
    // verify.
    virtual std::optional<std::vector<LoadRecord>> Chains(std::string& error) = 0;
};

// The journal on this PC. Every call is safe from several threads at once,
// and several processes may hold the same journal.
class RecordJournal : public RecordSource {
public:
    // Commits a record as begun (its outcome Unfinished, no hash); false,
    // with the reason in error, when it could not be committed.
    virtual bool Begin(const LoadRecord& record, std::string& error) = 0;
    // Finishes the begun record of the same id with the record's final
    // fields: sets its chain position, previous and hash (in record too)
    // and commits. A finished record is never changed again.
    virtual bool Finish(LoadRecord& record, std::string& error) = 0;
    // Finished records that the server does not have yet, oldest first.
    virtual std::optional<std::vector<LoadRecord>> Pending(std::string& error) = 0;
    // The number of them; nullopt (error set) when the journal cannot say.
    virtual std::optional<std::int64_t> PendingCount(std::string& error) = 0;
    // Notes that the server now has these records.
    virtual bool MarkPushed(const std::vector<std::string>& ids, std::string& error) = 0;
};

// The shared server.
class RecordServer : public RecordSource {
public:
    // Creates the tables, their triggers and the schema version (the
    // administrator's role); false, error set, when it could not.
    virtual bool Init(std::string& error) = 0;
    // Stores records that it does not have yet (by id); a record it has is
    // left as it is. Checks the schema version first. False, error set,
    // when nothing could be stored.
    virtual bool Push(const std::vector<LoadRecord>& records, std::string& error) = 0;
};

}  // namespace varnok::tool
