/*
 * Renders rows of a batch run as JSON or CSV and appends them to a report file. BenchReport picks
 * the format once, in Open, from the file's name; Write then builds the text of all rows in memory
 * and hands it over in one call. A missing value becomes null in JSON and an empty field in CSV.
 * UtcNow gives time stamps in the form the rows use.
 */
#include "tool/BatchRecord.h"

#include <chrono>
#include <ctime>

#include "tool/Format.h"

namespace varnok::tool {

namespace {

Json NumberOrNull(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

Json TextOrNull(const std::string& text) { return text.empty() ? Json(nullptr) : TextValue(text); }

// A name, or null when there is none.
void PutNameOrNull(Json& object, const std::string& key, const std::string& name) {
    if (name.empty()) {
        object[key] = nullptr;
    } else {
        PutName(object, key, name);
    }
}

// Quotes every field it is given, so commas and line breaks stay inside it, and doubles inner
// quotes: a"b becomes "a""b".
std::string CsvField(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string CsvNumber(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string();
}

// The length test comes first, as the unsigned subtraction would wrap for a text shorter than the
// tail. Case counts: "run.JSONL" does not end in ".jsonl" and would be written as CSV.
bool EndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

Json BenchRowJson(const BenchRow& row) {
    Json out = {{"start_time", row.startTime}};
    out["port"] = row.port > 0 ? Json(row.port) : Json(nullptr);
    PutNameOrNull(out, "device", row.device);
    out["type"] = NumberOrNull(row.type);
    out["version"] = NumberOrNull(row.version);
    out["serial"] = NumberOrNull(row.serial);
    PutNameOrNull(out, "file", row.file);
    out["sha256_before"] = TextOrNull(row.sha256Before);
    out["sha256_sent"] = TextOrNull(row.sha256Sent);
    out["sha256_after"] = TextOrNull(row.sha256After);
    out["outcome"] = row.outcome;
    out["status"] = TextValue(row.status);
    out["exit_status"] = row.exitStatus;
    out["duration_ms"] = row.durationMs;
    out["declined_question"] = TextOrNull(row.declinedQuestion);
    Json candidates = Json::array();
    for (const std::string& c : row.candidates) candidates.push_back(TextValue(c));
    out["candidates"] = candidates;
    return out;
}

std::string BenchCsvHeader() {
    return "start_time,port,device,type,version,serial,file,sha256_before,sha256_sent,"
           "sha256_after,outcome,status,exit_status,duration_ms,declined_question,candidates\r\n";
}

std::string BenchCsvLine(const BenchRow& row) {
    std::string candidates;
    for (const std::string& c : row.candidates) candidates += (candidates.empty() ? "" : " ") + c;
    // The fields must keep the order of BenchCsvHeader. Start time, hashes and outcome go in
    // unquoted, so they must never hold a comma, quote or line break.
    return row.startTime + "," + (row.port > 0 ? std::to_string(row.port) : "") + "," +
           CsvField(row.device) + "," + CsvNumber(row.type) + "," + CsvNumber(row.version) + "," +
           CsvNumber(row.serial) + "," + CsvField(row.file) + "," + row.sha256Before + "," +
           row.sha256Sent + "," + row.sha256After + "," + row.outcome + "," + CsvField(row.status) +
           "," + std::to_string(row.exitStatus) + "," + std::to_string(row.durationMs) + "," +
           CsvField(row.declinedQuestion) + "," + CsvField(candidates) + "\r\n";
}

BenchReport::~BenchReport() {
    if (file_ != nullptr) std::fclose(file_);
}

// On success the report owns the file and its destructor closes it; a null file leaves the report
// unopened, and Write then returns false.
bool BenchReport::Open(std::FILE* file, const std::string& path) {
    if (file == nullptr) return false;
    file_ = file;
    jsonLines_ = EndsWith(path, ".jsonl");
    return true;
}

bool BenchReport::Write(const std::vector<BenchRow>& rows) {
    if (file_ == nullptr) return false;
    // The position of a stream opened for appending need not start at the end, so it is moved
    // there before ftell is used as the file's size. If ftell fails it gives -1, and no header is
    // written.
    bool written = std::fseek(file_, 0, SEEK_END) == 0;
    const long size = std::ftell(file_);
    std::string text;
    if (!jsonLines_ && size == 0) text += BenchCsvHeader();
    for (const BenchRow& row : rows) {
        // Indent -1 keeps each object on one line, as JSON Lines needs. The replace handler
        // substitutes invalid UTF-8, where the default would throw and lose the whole batch of
        // rows.
        text += jsonLines_
                    ? BenchRowJson(row).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"
                    : BenchCsvLine(row);
    }
    // The write stands before "&& written" so that it still happens after a failed seek; the
    // failure is reported all the same. The flush below is ordered likewise, and brings out errors
    // that buffering had held back.
    written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && written;
    return std::fflush(file_) == 0 && written;
}

std::string UtcNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
#ifdef _WIN32
    // The two platforms' functions take their arguments in opposite order.
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 11 print as 2026-12.
    return Format("%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec);
}

}  // namespace varnok::tool
