/*
 * Builds the JSON answer of a batch run, finished or refused. Both public functions start from
 * BatchHead, so scripts find the command, folder, exit status and outcome under the same keys
 * either way. The full result then adds files, meter records, summary, port attempts and push
 * report, read from the bench and the other arguments without changing them.
 */
#include "tool/BatchJson.h"

#include "tool/BatchFolder.h"
#include "tool/InstrumentReport.h"
#include "tool/Sha256.h"

namespace varnok::tool {

namespace {

Json BatchHead(const Options& o, const char* key, int status) {
    Json result = {{"command", "batch"}};
    // Takes the first of the options' files as the folder, so the list must not be empty here.
    PutName(result, "folder", o.files.front());
    result["exit_status"] = status;
    result["outcome"] = key;
    return result;
}

Json FolderFileJson(const FolderFile& f) {
    Json file = Json::object();
    PutName(file, "name", f.name);
    file["size"] = f.size;
    const char* kind = FolderFileKind(f);
    file["kind"] = kind != nullptr ? Json(kind) : Json(nullptr);
    // Bytes are empty for a file of the wrong size or one that could not be read; null then tells
    // "not hashed" apart from a real hash.
    file["sha256"] = f.bytes.empty() ? Json(nullptr) : Json(Sha256Hex(f.bytes));
    const bool refused = f.refusal != FolderFileRefusal::None;
    file["refused"] = refused ? Json(RefusalKey(f.refusal)) : Json(nullptr);
    file["reason"] = refused ? TextValue(RefusalWords(f)) : Json(nullptr);
    return file;
}

}  // namespace

Json BatchResultJson(const Options& o, const Bench& bench, const BenchSummary& summary,
                     const OutcomeFacts& run, const PushReport& push) {
    Json result = BatchHead(o, run.key, run.exitStatus);
    result["interrupted"] = bench.Stopping();
    // Three cases: an answer of yes, an answer of no, and no answer given, which is reported as
    // "no_by_default".
    result["answer"] = o.answer ? (*o.answer ? "yes" : "no") : "no_by_default";
    if (o.reportPath.empty()) {
        result["report"] = nullptr;
    } else {
        PutName(result, "report", o.reportPath);
    }
    Json files = Json::array();
    for (const FolderFile& f : bench.Files()) files.push_back(FolderFileJson(f));
    result["files"] = files;
    Json meters = Json::array();
    for (const LoadRecord& r : bench.Records()) meters.push_back(RecordJson(r));
    result["meters"] = meters;
    result["summary"] = SummaryJson(summary);
    Json ports = Json::array();
    for (const auto& m : bench.Meters()) {
        // Attempts and details are parallel lists: details[i] belongs to attempts[i], so each
        // attempt needs its detail added too.
        for (std::size_t i = 0; i < m->attempts.size(); ++i) {
            ports.push_back(AttemptJson(m->attempts[i], m->device, m->details[i]));
        }
    }
    result["ports"] = ports;
    result["records"] = PushJson(push);
    return result;
}

Json BatchRefusedJson(const Options& o, const char* key, int status, const std::string& error) {
    Json result = BatchHead(o, key, status);
    result["error"] = TextValue(error);
    return result;
}

}  // namespace varnok::tool
