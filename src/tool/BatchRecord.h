#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tool/Output.h"

namespace varnok::tool {

// One row of batch's record: a meter found, or a folder file refused.
struct BenchRow {
    std::string startTime;  // UTC, ISO 8601 ("2026-12-16T16:02:24Z")
    int port = 0;           // 0: a folder file's row
    std::string device;
    std::optional<int> type;
    std::optional<int> version;
    std::optional<int> serial;  // unset: the meter reports none
    std::string file;           // the file's name in the folder; empty: none
    std::string sha256Before;   // the file as it was read; empty: none
    std::string sha256Sent;     // the exact bytes sent to the meter; empty: none sent
    std::string sha256After;    // the file read again after the load; empty: not read
    std::string outcome;        // a stable word ("done", "no_file", ...)
    std::string status;         // the status text
    int exitStatus = 0;         // what this meter alone would give
    std::uint64_t durationMs = 0;
    std::string declinedQuestion;         // the question answered No, if one was
    std::vector<std::string> candidates;  // several_files: the files that fit alike
};

// The row as one JSON object (a line of a .jsonl record, a member of --json).
Json BenchRowJson(const BenchRow& row);

// The record's CSV header line and a row as a CSV line (RFC 4180 quoting),
// each ending with CRLF.
std::string BenchCsvHeader();
std::string BenchCsvLine(const BenchRow& row);

// A report file opened for appending: CSV, or JSON Lines when its name ends
// in ".jsonl". Open fails (false) when it cannot be written; nothing is sent
// before it is open.
class BenchReport {
public:
    BenchReport() = default;
    BenchReport(const BenchReport&) = delete;
    BenchReport& operator=(const BenchReport&) = delete;
    ~BenchReport();

    bool Open(std::FILE* file, const std::string& path);
    // Appends the rows; the CSV header goes first when the file is empty.
    // False when a write failed.
    bool Write(const std::vector<BenchRow>& rows);

private:
    std::FILE* file_ = nullptr;
    bool jsonLines_ = false;
};

// The current time of day in UTC, ISO 8601, to the second.
std::string UtcNow();

}  // namespace varnok::tool
