#pragma once
// The record of one load attempt: the one shape of a load's facts. Batch's
// live line and summary, --report, --json, the journal on each PC and the
// server where benches meet are all made from it.
#include <cstdint>
#include <optional>
#include <string>

#include "tool/Output.h"

namespace varnok::tool {

// What became of an attempt, in stable names (RecordOutcomeName).
enum class RecordOutcome {
    Loaded,       // the meter accepted the file
    Declined,     // a question was answered No, or no file was chosen
    Refused,      // the meter or the file checks turned the load away
    Failed,       // the exchange broke off, no meter answered, a file failed
    Interrupted,  // a stop came before the load began
    Skipped,      // batch: no file of the folder fits the meter (or several do)
    Unfinished,   // begun and never finished: the program was cut short
};

const char* RecordOutcomeName(RecordOutcome outcome);
std::optional<RecordOutcome> RecordOutcomeFromName(const std::string& name);

// One load attempt. Texts are valid UTF-8 (MakeText); an empty optional is
// null in every output.
struct LoadRecord {
    std::string id;                    // a random UUID, made before the first byte
    std::optional<std::string> batch;  // shared by the meters of one batch run
    std::string station;               // the host name, or --station
    std::string operatorName;          // "operator": the login name, or --operator
    std::string started;               // UTC, ISO 8601 with milliseconds
    std::optional<std::string> ended;  // unset while unfinished
    std::optional<int> port;           // the port number, when it is one of the sixteen
    std::optional<std::string> device;
    std::optional<int> type;
    std::optional<int> version;
    std::optional<int> serial;
    std::optional<std::string> file;        // the file's name as given
    std::optional<std::string> kind;        // "table" or "parameters"
    std::optional<std::string> fileSha256;  // the file as read
    std::optional<std::string> sentSha256;  // the exact bytes sent; unset when none were
    RecordOutcome outcome = RecordOutcome::Unfinished;
    std::optional<int> exitStatus;  // unset while unfinished
    std::string status;             // the status text
    std::optional<std::string> declinedQuestion;
    std::string programVersion;
    std::optional<std::string> previous;  // the station's previous record's hash
    std::optional<std::string> hash;      // set when the record is finished

    // Not a field of the record: its place in its station's chain (1 for
    // the first finished record), 0 while unfinished.
    std::int64_t chainSeq = 0;
};

// A text as a record keeps it: valid UTF-8, every byte that is not part of
// a valid sequence replaced by U+FFFD.
std::string MakeText(const std::string& text);

// The canonical form the hash is taken over: the record's fields but hash,
// in the order of LoadRecord, as one compact JSON object (UTF-8, no spaces,
// null for what is unset).
std::string CanonicalForm(const LoadRecord& record);

// SHA-256 of the canonical form, 64 lower-case hex digits.
std::string RecordHash(const LoadRecord& record);

// The record as a JSON object with exactly the record's field names, in
// their order.
Json RecordJson(const LoadRecord& record);

// The record's field names, in order.
const char* const* RecordFieldNames(std::size_t& count);

// CSV for spreadsheets (RFC 4180, CRLF): a header line and a line per
// record. A field that begins with =, +, -, @, a tab or a carriage return is
// written with a leading apostrophe, so a spreadsheet shows it as text and
// never evaluates it.
std::string RecordCsvHeader();
std::string RecordCsvLine(const LoadRecord& record);

// The current time in UTC, ISO 8601 with milliseconds
// ("2026-12-18T06:30:50.123Z").
std::string UtcNowMs();

// A random (version 4) UUID in its usual text form.
std::string NewUuid();

}  // namespace varnok::tool
