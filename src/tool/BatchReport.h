#pragma once
// batch --report FILE: the records of the meters of a run appended to a
// file the operator names, as CSV, or as JSON Lines when its name ends in
// ".jsonl".
#include <cstdio>
#include <string>
#include <vector>

#include "tool/records/LoadRecord.h"

namespace varnok::tool {

class RecordReport {
public:
    RecordReport() = default;
    RecordReport(const RecordReport&) = delete;
    RecordReport& operator=(const RecordReport&) = delete;
    ~RecordReport();

    // Takes the file opened for appending; false when there is none (it
    // cannot be written). Nothing is sent before it is open.
    bool Open(std::FILE* file, const std::string& path);
    // Appends a line per record; the CSV header goes first when the file is
    // empty. False when a write failed.
    bool Write(const std::vector<LoadRecord>& records);

private:
    std::FILE* file_ = nullptr;
    bool jsonLines_ = false;
};

}  // namespace varnok::tool
