#pragma once
// Keeps the records of the loads of one varnok run: the journal on this PC
// first, the shared server after.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tool/ToolMain.h"
#include "tool/records/RecordStores.h"

namespace varnok::tool {

// Where records go, from the options, the environment variables and the
// system.
struct RecordPlaces {
    std::string journalPath;  // empty: this system keeps no journal
    bool defaultJournal = false;
    std::string station;
    std::string operatorName;
    std::string serverUri;  // empty: no server
};
RecordPlaces PlacesOf(const Options& o, const Environment& env);

// How a push to the server went.
struct PushReport {
    bool tried = false;  // a server is named
    std::int64_t pushed = 0;
    std::optional<std::int64_t> waiting;  // records of this journal not on the server yet
    std::string server;                   // its name for messages (no password)
    std::string error;                    // why the server did not take them
};

class RecordKeeper {
public:
    // Opens the journal; null with the reason in error when it cannot be
    // used. With --no-record, or on a system that keeps no journal, the
    // keeper keeps nothing (Keeps() false).
    static std::unique_ptr<RecordKeeper> Open(const Options& o, Environment& env,
                                              std::string& error);

    bool Keeps() const { return journal_ != nullptr; }
    const RecordPlaces& Places() const { return places_; }
    RecordJournal* Journal() { return journal_.get(); }

    // A new record: its id, batch, station, operator, program and start.
    LoadRecord NewRecord(const std::optional<std::string>& batch) const;

    // Commits the record as begun / finished; true when nothing is kept.
    // Safe from several threads.
    bool Begin(const LoadRecord& record, std::string& error);
    bool Finish(LoadRecord& record, std::string& error);

    // Pushes what waits in the journal to the server, when one is named.
    PushReport PushWaiting();

private:
    RecordKeeper(Environment& env, RecordPlaces places, std::unique_ptr<RecordJournal> journal)
        : env_(env), places_(std::move(places)), journal_(std::move(journal)) {}
    Environment& env_;
    RecordPlaces places_;
    std::unique_ptr<RecordJournal> journal_;
};

// The journal's failure in words; for a load it stopped, with how to go on.
std::string JournalFailureText(const std::string& path, const std::string& error,
                               bool stoppedALoad = true);

// Pushes the journal's waiting records to the server.
PushReport PushJournal(RecordJournal& journal, Environment& env, const std::string& serverUri);

// What the push did, in one line for the user; empty when no server is
// named.
std::string PushText(const PushReport& report);

// The push as JSON for --json results.
Json PushJson(const PushReport& report);

}  // namespace varnok::tool
