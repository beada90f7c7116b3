/*
 * Converts between the text form of a network serial port and its host and port. Parsing removes
 * the scheme, splits the rest by the bracketed or the plain form, checks the host's characters and
 * leaves the port to ParsePort. Each refusal writes its reason to why, which is left untouched on
 * success. No name is looked up here, so an accepted host need not exist.
 */
#include "network/Rfc2217Address.h"

#include <algorithm>
#include <cctype>

namespace varnok::network {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    // The length is tested first because std::equal reads as many characters of text as prefix
    // has.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The cast matters for bytes above 127: a negative char passed to tolower is
               // undefined behaviour.
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.';
}

// The dot admits IPv6 addresses whose tail is written in IPv4 form.
bool IsIpv6Char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

std::optional<std::uint16_t> ParsePort(std::string_view digits, std::string& why) {
    if (digits.empty()) {
        why = "the TCP port number is missing after ':'";
        return std::nullopt;
    }
    // Five digits at most keep the sum below within 99999, so it cannot overflow. Leading zeros
    // count towards the limit: "00080" gives 80, "000080" is refused.
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c)) != 0;
        })) {
        why = "the TCP port must be a number from 1 to 65535, not \"" + std::string(digits) + "\"";
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
    if (value < 1 || value > 65535) {
        why = "the TCP port must be a number from 1 to 65535, not " + std::string(digits);
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

}  // namespace

bool LooksLikeRfc2217Address(std::string_view text) {
    return StartsWithNoCase(text, kRfc2217Scheme);
}

std::optional<Rfc2217Address> ParseRfc2217Address(std::string_view text, std::string& why) {
    if (!LooksLikeRfc2217Address(text)) {
        why = "a network serial port is written rfc2217://HOST:PORT";
        return std::nullopt;
    }
    std::string_view rest = text.substr(kRfc2217Scheme.size());
    Rfc2217Address address;
    std::string_view portText;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            why = "the IPv6 address has no closing ']'";
            return std::nullopt;
        }
        // For "[::1]" the closing bracket is at index 4, so three characters from index 1 are
        // taken.
        const std::string_view inner = rest.substr(1, close - 1);
        // Requiring a colon also rejects empty brackets, which the character test alone would
        // pass, and names or IPv4 addresses put in brackets.
        if (inner.find(':') == std::string_view::npos ||
            !std::all_of(inner.begin(), inner.end(), IsIpv6Char)) {
            why = "\"" + std::string(inner) + "\" in brackets is not an IPv6 address";
            return std::nullopt;
        }
        address.host = std::string(inner);
        rest = rest.substr(close + 1);
        if (rest.empty() || rest.front() != ':') {
            why = "the address needs a TCP port: rfc2217://[IPV6]:PORT";
            return std::nullopt;
        }
        portText = rest.substr(1);
    } else {
        const std::size_t colon = rest.find(':');
        if (colon == std::string_view::npos) {
            why = "the address needs a TCP port: rfc2217://HOST:PORT";
            return std::nullopt;
        }
        const std::string_view host = rest.substr(0, colon);
        portText = rest.substr(colon + 1);
        if (host.empty()) {
            why = "the host is missing: rfc2217://HOST:PORT";
            return std::nullopt;
        }
        // The split was made at the first colon, so another one in the port part points to an IPv6
        // address without brackets: "a::b:4000" gives host "a" and port text ":b:4000".
        if (portText.find(':') != std::string_view::npos) {
            why = "an IPv6 address must be written in brackets: rfc2217://[::1]:PORT";
            return std::nullopt;
        }
        // Calling front is valid because an empty host was refused above.
        if (!std::all_of(host.begin(), host.end(), IsNameChar) || host.front() == '-' ||
            host.front() == '.') {
            why = "\"" + std::string(host) + "\" is not a host name or address";
            return std::nullopt;
        }
        address.host = std::string(host);
    }
    const auto port = ParsePort(portText, why);
    if (!port) return std::nullopt;
    address.port = *port;
    return address;
}

std::string FormatRfc2217Address(const Rfc2217Address& address) {
    // A colon can occur only in an IPv6 host, as IsNameChar excludes it. The brackets removed by
    // parsing are put back, or the port could not be told from the address.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return std::string(kRfc2217Scheme) + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

}  // namespace varnok::network
