#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace varnok::sim {

// What passed between the program and the instrument, one entry per
// recognised request, plus Data for a complete image taken after a start.
enum class Exchange {
    Identify,         // 0xAA 0x01, point-to-point identification
    NetworkIdentify,  // 0x01 0x65 0xC0 0x0B, network identification
    State,            // 0xAA 0x03
    StateFlagged,     // 0xAA 0x43, the state request of type-8 files with the state flag
    Start,            // 0xAA 0x09, point-to-point start
    NetworkStart,     // 0x01 0x6D 0xC1 0xCD, network start
    Data,             // all data bytes of an image have arrived
};

const char* ExchangeName(Exchange e);

// The request bytes of an exchange (empty for Data).
const std::vector<std::uint8_t>& RequestBytes(Exchange e);

// Picks requests out of the incoming byte stream. Bytes that cannot begin or
// continue a known request are dropped, so stray bytes (such as the 0x00 that
// goes out before every identification request) and garbage resynchronise.
class RequestParser {
public:
    // Returns the request that this byte completes, if any.
    std::optional<Exchange> Feed(std::uint8_t b);
    void Reset() { pending_.clear(); }
    bool Idle() const { return pending_.empty(); }

private:
    std::vector<std::uint8_t> pending_;
};

}  // namespace varnok::sim
