#pragma once
// The end of a batch run: the meters counted by their records' outcomes
// (loaded, skipped, the rest failed), the reasons, and how the run ended.
#include <cstdio>

#include "tool/BatchBench.h"
#include "tool/Outcomes.h"
#include "tool/Output.h"

namespace varnok::tool {

struct BenchSummary {
    int loaded = 0;
    int skipped = 0;
    int failed = 0;
    OutcomeFacts run{};  // how the run ended: its word and exit status
};

// Counts the meters of a bench that has run, and writes the summary with
// the reasons to human.
BenchSummary Summarise(const Bench& bench, std::FILE* human);

// The counts as JSON ("loaded", "skipped", "failed").
Json SummaryJson(const BenchSummary& summary);

}  // namespace varnok::tool
