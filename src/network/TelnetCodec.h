#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok::network {

// Telnet's command bytes (each follows IAC) and the options the network
// serial client talks about.
namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;  // subnegotiation begins
inline constexpr std::uint8_t kNop = 241;
inline constexpr std::uint8_t kSe = 240;  // subnegotiation ends

inline constexpr std::uint8_t kOptionBinary = 0;
inline constexpr std::uint8_t kOptionEcho = 1;
inline constexpr std::uint8_t kOptionSuppressGoAhead = 3;
inline constexpr std::uint8_t kOptionComPort = 44;
}  // namespace telnet

// Appends data to out as Telnet data: every 0xFF doubled.
void AppendTelnetData(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t len);

// IAC verb option, for verb WILL, WONT, DO or DONT.
std::vector<std::uint8_t> OptionCommand(std::uint8_t verb, std::uint8_t option);

// IAC SB option payload IAC SE, with every 0xFF of the payload doubled.
std::vector<std::uint8_t> Subnegotiation(std::uint8_t option,
                                         const std::vector<std::uint8_t>& payload);

// One Telnet sequence taken out of the received stream.
struct TelnetEvent {
    enum class Kind {
        Option,          // IAC WILL/WONT/DO/DONT option: verb and option
        Subnegotiation,  // IAC SB option ... IAC SE: option and payload (0xFF undoubled)
        Command,         // IAC and any other command byte (NOP, break, ...): verb
    };
    Kind kind = Kind::Command;
    std::uint8_t verb = 0;
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload;

    bool operator==(const TelnetEvent&) const = default;
};

// Splits a received Telnet stream into its data bytes and its Telnet
// sequences. Bytes may come in any pieces: a sequence cut between two reads
// is finished by the next. IAC IAC is one 0xFF data byte. A subnegotiation
// ended by IAC and a byte other than SE or IAC ends there, and that IAC
// starts a new sequence. A subnegotiation's payload beyond kMaxPayload bytes
// is dropped (no server option the client reads is that long).
class TelnetDecoder {
public:
    static constexpr std::size_t kMaxPayload = 64;

    // Appends the data bytes among the len bytes to data and the sequences
    // they complete to events, both in the order received.
    void Feed(const std::uint8_t* bytes, std::size_t len, std::vector<std::uint8_t>& data,
              std::vector<TelnetEvent>& events);

private:
    enum class State {
        Data,           // between sequences
        Iac,            // after IAC
        Option,         // after IAC WILL/WONT/DO/DONT
        SubOption,      // after IAC SB
        SubPayload,     // inside a subnegotiation
        SubPayloadIac,  // after IAC inside a subnegotiation
    };
    void AfterIac(std::uint8_t b, std::vector<std::uint8_t>& data,
                  std::vector<TelnetEvent>& events);

    State state_ = State::Data;
    TelnetEvent pending_;
};

}  // namespace varnok::network
