#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::network {

// The Telnet options of a network serial connection: the client offers and
// asks for BINARY both ways (so that every byte value passes unchanged),
// SUPPRESS-GO-AHEAD both ways and offers COM-PORT-OPTION; it refuses every
// other option either side proposes. Answers follow Telnet's rule of never
// acknowledging a state already in force, so that no answer loops.
class TelnetOptions {
public:
    // The client's own offers and requests, sent once at the start.
    std::vector<std::uint8_t> Start();

    // The answer (possibly none) to the server's IAC verb option.
    std::vector<std::uint8_t> Answer(std::uint8_t verb, std::uint8_t option);

    // BINARY is in force both ways and the server takes COM-PORT-OPTION.
    [[nodiscard]] bool Ready() const;

    // Why the connection cannot carry the line: the server refused an option
    // the client needs; empty while it has not.
    [[nodiscard]] const std::string& Refusal() const { return refusal_; }

private:
    struct Side {
        bool on = false;     // in force
        bool asked = false;  // our request sent, no answer yet
    };
    std::array<Side, 256> ours_{};    // options we perform (WILL/WONT from us)
    std::array<Side, 256> theirs_{};  // options the server performs (DO/DONT from us)
    std::string refusal_;
};

}  // namespace varnok::network
