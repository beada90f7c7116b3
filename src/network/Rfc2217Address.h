#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnok::network {

// Where a network serial port is: a host and a TCP port of an RFC 2217
// server (ser2net, a serial device server).
struct Rfc2217Address {
    std::string host;  // a name, an IPv4 address, or an IPv6 address without brackets
    std::uint16_t port = 0;

    bool operator==(const Rfc2217Address&) const = default;
};

inline constexpr std::string_view kRfc2217Scheme = "rfc2217://";

// Whether text is meant as a network address: it starts with "rfc2217://"
// (in any case), whether or not the rest is sound.
bool LooksLikeRfc2217Address(std::string_view text);

// Reads "rfc2217://HOST:PORT": HOST a name (letters, digits, '-' and '.'),
// an IPv4 address, or an IPv6 address in brackets ("[::1]"); PORT a decimal
// number from 1 to 65535. Anything else gives nullopt and the reason, for
// the user, in why.
std::optional<Rfc2217Address> ParseRfc2217Address(std::string_view text, std::string& why);

// The address written back in the form ParseRfc2217Address reads.
std::string FormatRfc2217Address(const Rfc2217Address& address);

}  // namespace varnok::network
