#pragma once
#include <span>
#include <string>

#include "loading/FileError.h"
#include "loading/LoadOutcome.h"
#include "tool/records/LoadRecord.h"

namespace varnok::tool {

// varnok's exit statuses, one per kind of outcome (the manual page lists
// them).
namespace exit_status {
inline constexpr int Done = 0;             // loaded; instrument found and loadable; files sound
inline constexpr int NotSound = 1;         // inspect: a file is not sound or cannot be read
inline constexpr int Usage = 2;            // the command line is wrong
inline constexpr int NoInstrument = 3;     // no instrument answered
inline constexpr int TurnedAway = 4;       // an instrument answered that cannot be loaded as it is
inline constexpr int FileRefused = 5;      // the file does not fit the instrument or is damaged
inline constexpr int Declined = 6;         // a question was answered No (or not at all)
inline constexpr int LinkLost = 7;         // the exchange broke off or the instrument refused
inline constexpr int FileFailed = 8;       // the load file or the trace file could not be used
inline constexpr int BatchIncomplete = 9;  // batch: a meter found was skipped or failed
inline constexpr int Interrupted = 10;     // batch: stopped by a signal before the end
inline constexpr int NoJournal = 11;       // the journal of records cannot be opened or written
inline constexpr int NoServer = 12;        // records: the server cannot be reached or refused
}  // namespace exit_status

// What an outcome of the core means to varnok's user and scripts.
struct OutcomeFacts {
    const char* key;       // a word for scripts ("done", "link_lost", ...)
    int exitStatus;        // exit_status::...
    const char* meaning;   // the status text's meaning, in English
    RecordOutcome record;  // what the record of the attempt says
};

OutcomeFacts FactsOf(LoadOutcome outcome);

// What batch alone decides of a meter it identified, and of the whole run.
enum class BatchEnd {
    NoFile,        // no file of the folder fits it
    SeveralFiles,  // several fit it alike
    WouldRewrite,  // its load would rewrite the file to fit the meter's type
    Interrupted,   // a stop came before its load began (the run: a stop came)
    CopyFailed,    // the private copy of its file could not be written
    NoJournal,     // its record could not be committed, so its file was not sent
    Incomplete,    // the run: a meter it identified was skipped or failed
};
OutcomeFacts FactsOf(BatchEnd end);

// Whether batch's summary counts a meter whose record ended so as skipped
// (nothing was tried on it); loaded ones count apart, the rest as failed.
bool CountsAsSkipped(RecordOutcome outcome);

// Every outcome of the core, in the enum's order.
std::span<const LoadOutcome> AllOutcomes();

// The window's status text followed, in English, by its meaning.
std::string StatusWithMeaning(const std::string& statusText);

// A word for scripts naming a file error's kind ("not_found", "io_error", ...).
const char* FileErrorKey(FileErrorKind kind);

}  // namespace varnok::tool
