#pragma once
// batch --json: the whole run as one object, or the one object of a run
// that ended before any port was touched.
#include <string>

#include "tool/BatchBench.h"
#include "tool/BatchSummary.h"
#include "tool/Output.h"
#include "tool/records/RecordKeeper.h"

namespace varnok::tool {

// The run: the folder's files, each meter's record, the summary, the ports
// tried and what the push to the server did.
Json BatchResultJson(const Options& o, const Bench& bench, const BenchSummary& summary,
                     const OutcomeFacts& run, const PushReport& push);

// A run that ended before it began: its word, status and the reason.
Json BatchRefusedJson(const Options& o, const char* key, int status, const std::string& error);

}  // namespace varnok::tool
