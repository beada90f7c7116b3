// Reading "rfc2217://HOST:PORT".
#include <gtest/gtest.h>

#include "network/Rfc2217Address.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using network::ParseRfc2217Address;

// Reads address texts through ParseRfc2217Address and checks either the host and port or the
// reason for the refusal. Accepted addresses also go through FormatRfc2217Address and back, which
// ties the two functions together. The scheme test at the end stands apart, as it looks at no more
// than the start of the text.
struct AddressCase {
    const char* name;
    const char* text;
    const char* host;  // nullptr: refused
    std::uint16_t port;
    const char* reason;  // part of the reason for a refusal
};

// Both ends of the port range are covered: 1 and 65535 are accepted, 0 and 65536 refused.
// 99999999999 does not fit in 32 bits, so it must not wrap into the range, and a sign is refused
// although common number parsers take one. Without brackets, a text starting with a colon counts
// as having no host, while fe80::1:4001 is told to use brackets.
const AddressCase kAddressCases[] = {
    {"Ipv4", "rfc2217://192.168.1.20:4001", "192.168.1.20", 4001, ""},
    {"Name", "rfc2217://meter-bench.lab:2217", "meter-bench.lab", 2217, ""},
    {"SchemeInCapitals", "RFC2217://localhost:1", "localhost", 1, ""},
    {"Ipv6", "rfc2217://[::1]:65535", "::1", 65535, ""},
    {"Ipv6Full", "rfc2217://[fe80::1:2:3]:7000", "fe80::1:2:3", 7000, ""},
    {"Ipv6WithIpv4Tail", "rfc2217://[::ffff:10.0.0.1]:23", "::ffff:10.0.0.1", 23, ""},
    {"OtherScheme", "telnet://host:23", nullptr, 0, "rfc2217://HOST:PORT"},
    {"DevicePath", "/dev/ttyUSB0", nullptr, 0, "rfc2217://HOST:PORT"},
    {"NoPort", "rfc2217://host", nullptr, 0, "needs a TCP port"},
    {"EmptyPort", "rfc2217://host:", nullptr, 0, "missing"},
    {"NoHost", "rfc2217://:4001", nullptr, 0, "host is missing"},
    {"PortZero", "rfc2217://host:0", nullptr, 0, "1 to 65535"},
    {"PortTooLarge", "rfc2217://host:65536", nullptr, 0, "1 to 65535"},
    {"PortHuge", "rfc2217://host:99999999999", nullptr, 0, "1 to 65535"},
    {"PortSigned", "rfc2217://host:+23", nullptr, 0, "1 to 65535"},
    {"PortWithPath", "rfc2217://host:23/x", nullptr, 0, "1 to 65535"},
    {"Ipv6WithoutBrackets", "rfc2217://::1:4001", nullptr, 0, "host is missing"},
    {"Ipv6NameWithoutBrackets", "rfc2217://fe80::1:4001", nullptr, 0, "brackets"},
    {"Ipv6Unclosed", "rfc2217://[::1:4001", nullptr, 0, "closing ']'"},
    {"Ipv6NoPort", "rfc2217://[::1]", nullptr, 0, "needs a TCP port"},
    {"BracketsNotIpv6", "rfc2217://[host]:1", nullptr, 0, "not an IPv6 address"},
    {"HostWithSpace", "rfc2217://my host:1", nullptr, 0, "not a host name"},
    {"HostWithUser", "rfc2217://user@host:1", nullptr, 0, "not a host name"},
};

class Addresses : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Addresses, AreReadOrRefused) {
    const AddressCase& c = GetParam();
    std::string why;
    const auto a = ParseRfc2217Address(c.text, why);
    if (c.host == nullptr) {
        // The host is streamed only when the assertion fails, and then the optional holds a value.
        ASSERT_FALSE(a.has_value()) << a->host;
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
        return;
    }
    ASSERT_TRUE(a.has_value()) << why;
    EXPECT_EQ(a->host, c.host);
    EXPECT_EQ(a->port, c.port);
    // Written back, it reads the same.
    EXPECT_EQ(ParseRfc2217Address(network::FormatRfc2217Address(*a), why), a);
}

INSTANTIATE_TEST_SUITE_P(Texts, Addresses, ::testing::ValuesIn(kAddressCases), NameByName());

// Neither host nor port is needed: the bare scheme passes, in either case of letters, but both
// slashes are required.
TEST(Rfc2217Address, LooksLikeOneByItsSchemeAlone) {
    EXPECT_TRUE(network::LooksLikeRfc2217Address("rfc2217://"));
    EXPECT_TRUE(network::LooksLikeRfc2217Address("Rfc2217://x"));
    EXPECT_FALSE(network::LooksLikeRfc2217Address("/dev/ttyS1"));
    EXPECT_FALSE(network::LooksLikeRfc2217Address("rfc2217:/x"));
}

}  // namespace
}  // namespace varnok::test
