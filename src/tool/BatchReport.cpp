/*
 * Appends load records to a report file that it owns from a successful Open until destruction.
 * Open fixes the format by the name's ending, and Write can then be called repeatedly, each call
 * adding its records at the end.
 */
#include "tool/BatchReport.h"

namespace varnok::tool {

namespace {

bool NameEndsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

RecordReport::~RecordReport() {
    if (file_ != nullptr) std::fclose(file_);
}

bool RecordReport::Open(std::FILE* file, const std::string& path) {
    if (file == nullptr) return false;
    file_ = file;
    jsonLines_ = NameEndsWith(path, ".jsonl");
    return true;
}

bool RecordReport::Write(const std::vector<LoadRecord>& records) {
    if (file_ == nullptr) return false;
    bool written = std::fseek(file_, 0, SEEK_END) == 0;
    const long size = std::ftell(file_);
    std::string text;
    // Size is 0 just for an empty file, so a later run adding to the same CSV does not repeat the
    // header.
    if (!jsonLines_ && size == 0) text += RecordCsvHeader();
    for (const LoadRecord& record : records) {
        text += jsonLines_
                    ? RecordJson(record).dump(-1, ' ', false, Json::error_handler_t::replace) + "\n"
                    : RecordCsvLine(record);
    }
    written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() && written;
    // Flushing on each call hands the records to the system before success is reported.
    return std::fflush(file_) == 0 && written;
}

}  // namespace varnok::tool
