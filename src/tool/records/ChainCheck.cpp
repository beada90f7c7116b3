/*
 * Walks the records once and compares each with the one before it, starting afresh whenever the
 * station changes. After a station's first break its remaining records are passed over, so the
 * input must be grouped by station.
 */
#include "tool/records/ChainCheck.h"

#include <optional>

namespace varnok::tool {

const char* ChainBreakKey(ChainBreak::Kind kind) {
    switch (kind) {
        case ChainBreak::Kind::Altered:
            return "altered";
        case ChainBreak::Kind::Missing:
            return "missing_before";
        case ChainBreak::Kind::Unlinked:
            return "unlinked";
    }
    return "altered";
}

std::vector<ChainBreak> CheckChains(const std::vector<LoadRecord>& records) {
    std::vector<ChainBreak> breaks;
    const LoadRecord* before = nullptr;
    bool broken = false;  // the current station's chain already broke
    for (const LoadRecord& r : records) {
        if (before == nullptr || before->station != r.station) {
            before = nullptr;
            broken = false;
        }
        if (!broken) {
            std::optional<ChainBreak::Kind> kind;
            // A station's first record must have position 1 and no previous hash.
            const std::int64_t expectedSeq = before == nullptr ? 1 : before->chainSeq + 1;
            const std::optional<std::string> expectedPrevious =
                before == nullptr ? std::nullopt : before->hash;
            // The hash is tested first, since the position and link of an altered record prove
            // nothing. After position 3, a 5 is Missing, while a second 3 is Unlinked.
            if (!r.hash || *r.hash != RecordHash(r)) {
                kind = ChainBreak::Kind::Altered;
            } else if (r.chainSeq != expectedSeq) {
                kind = r.chainSeq > expectedSeq ? ChainBreak::Kind::Missing
                                                : ChainBreak::Kind::Unlinked;
            } else if (r.previous != expectedPrevious) {
                kind = ChainBreak::Kind::Unlinked;
            }
            if (kind) {
                breaks.push_back({r.station, r.id, *kind});
                broken = true;
            }
        }
        // Points into the caller's vector, which stays unchanged throughout.
        before = &r;
    }
    return breaks;
}

}  // namespace varnok::tool
