#pragma once
// Each station's records form a chain: every finished record holds the hash
// of the station's record before it, and its own hash over its canonical
// form. An edit, a removal or a record slipped in breaks the chain there.
#include <string>
#include <vector>

#include "tool/records/LoadRecord.h"

namespace varnok::tool {

// The first place where a station's chain breaks.
struct ChainBreak {
    enum class Kind {
        Altered,   // the record's hash is not the hash of its fields
        Missing,   // a record before it was removed (its place is empty)
        Unlinked,  // it does not follow the record before it: removed or slipped in
    };
    std::string station;
    std::string recordId;
    Kind kind;
};

const char* ChainBreakKey(ChainBreak::Kind kind);

// Checks the finished records, ordered by station and then chain position;
// returns the first break of each station's chain (none when all hold).
std::vector<ChainBreak> CheckChains(const std::vector<LoadRecord>& records);

}  // namespace varnok::tool
