/*
 * Finds fixed request strings in a stream fed one byte at a time. One table pairs each request
 * with its exchange, and matching, prefix test and reverse lookup all read it, so they cannot
 * disagree. Bytes of an unfinished request wait in pending_, which after each Feed is empty or a
 * proper prefix of some request.
 */
#include "sim/RequestParser.h"

#include <algorithm>
#include <array>

namespace varnok::sim {

namespace {

struct Known {
    Exchange exchange;
    std::vector<std::uint8_t> bytes;
};

const std::array<Known, 6>& KnownRequests() {
    static const std::array<Known, 6> known{{
        {Exchange::Identify, {0xAA, 0x01}},
        {Exchange::State, {0xAA, 0x03}},
        {Exchange::StateFlagged, {0xAA, 0x43}},
        {Exchange::Start, {0xAA, 0x09}},
        {Exchange::NetworkIdentify, {0x01, 0x65, 0xC0, 0x0B}},
        {Exchange::NetworkStart, {0x01, 0x6D, 0xC1, 0xCD}},
    }};
    return known;
}

bool IsPrefixOfKnown(const std::vector<std::uint8_t>& bytes) {
    return std::any_of(KnownRequests().begin(), KnownRequests().end(), [&](const Known& k) {
        // The size test must come first: std::equal with three iterators would read past the end
        // of a shorter request.
        return bytes.size() <= k.bytes.size() &&
               std::equal(bytes.begin(), bytes.end(), k.bytes.begin());
    });
}

}  // namespace

const char* ExchangeName(Exchange e) {
    switch (e) {
        case Exchange::Identify:
            return "identify";
        case Exchange::NetworkIdentify:
            return "network-identify";
        case Exchange::State:
            return "state";
        case Exchange::StateFlagged:
            return "state-flagged";
        case Exchange::Start:
            return "start";
        case Exchange::NetworkStart:
            return "network-start";
        case Exchange::Data:
            return "data";
    }
    return "?";
}

const std::vector<std::uint8_t>& RequestBytes(Exchange e) {
    for (const Known& k : KnownRequests()) {
        if (k.exchange == e) return k.bytes;
    }
    // Data has no fixed request; the static vector outlives the call, as the returned reference
    // needs.
    static const std::vector<std::uint8_t> none;
    return none;
}

// Dropping one byte at a time keeps a request that starts inside rejected bytes: AA AA 01 loses
// its first AA and still completes Identify.
std::optional<Exchange> RequestParser::Feed(std::uint8_t b) {
    pending_.push_back(b);
    // Drop leading bytes until what is left can still become a request.
    while (!pending_.empty() && !IsPrefixOfKnown(pending_)) pending_.erase(pending_.begin());
    for (const Known& k : KnownRequests()) {
        if (pending_ == k.bytes) {
            pending_.clear();
            return k.exchange;
        }
    }
    return std::nullopt;
}

}  // namespace varnok::sim
