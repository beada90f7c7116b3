// The client's side of option talk: what it asks for, how it answers the
// server, and when the connection can carry the line.
#include <gtest/gtest.h>

#include <vector>

#include "network/TelnetCodec.h"
#include "network/TelnetOptions.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using network::TelnetOptions;
using Bytes = std::vector<std::uint8_t>;
using namespace network::telnet;

// One command of the server, held without the leading 0xFF because Answer takes only the verb and
// the option.
struct Said {
    std::uint8_t verb;
    std::uint8_t option;
};

// Ready and the refusal are judged once, after the last command, and the answers are compared as
// one run of bytes.
struct OptionCase {
    const char* name;
    std::vector<Said> server;  // in order, after the client's start
    Bytes answers;             // everything the client answers
    bool ready;
    const char* refusal;  // part of the reason; "" for none
};

// An answer is due only when a command changes something Start did not ask for. In Ser2netGreeting
// just WILL 1 draws one (DONT 1); the DONT 1 that follows concerns an option already off. Ready
// takes option 0 in both directions and option 44: BinaryOneWayOnly lacks WILL 0 and stays
// unready, while refusals of option 3 change nothing. WONT 0 draws no answer as a reply to the
// opening request, but after agreement it is a change and gets DONT 0.
const OptionCase kOptionCases[] = {
    {"Ser2netGreeting",
     {{kWill, 3}, {kDo, 3}, {kWill, 1}, {kDont, 1}, {kDo, 0}, {kWill, 0}, {kDo, 44}},
     {0xFF, kDont, 1},
     true,
     ""},
    {"AgreedInAnyOrder", {{kDo, 44}, {kWill, 0}, {kDo, 0}}, {}, true, ""},
    {"RepeatsAreNotAnswered",
     {{kDo, 0}, {kDo, 0}, {kWill, 0}, {kWill, 0}, {kDo, 44}},
     {},
     true,
     ""},
    {"BinaryOneWayOnly", {{kDo, 0}, {kDo, 44}}, {}, false, ""},
    {"OffersOfTheServerTakenUnasked",
     {{kDo, 24}, {kWill, 5}},
     {0xFF, kWont, 24, 0xFF, kDont, 5},
     false,
     ""},
    {"ComPortRefused", {{kWill, 0}, {kDo, 0}, {kDont, 44}}, {}, false, "COM-PORT-OPTION"},
    {"BinaryRefusedByServer", {{kWont, 0}}, {}, false, "binary"},
    {"BinaryFromClientRefused", {{kDont, 0}}, {}, false, "binary"},
    {"SuppressGoAheadRefusalIsHarmless",
     {{kDont, 3}, {kWont, 3}, {kDo, 0}, {kWill, 0}, {kDo, 44}},
     {},
     true,
     ""},
    {"BinaryEndedLaterIsAgreedTo",
     {{kDo, 0}, {kWill, 0}, {kDo, 44}, {kWont, 0}},
     {0xFF, kDont, 0},
     false,
     "binary"},
};

class OptionTalk : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionTalk, Answers) {
    const OptionCase& c = GetParam();
    TelnetOptions options;
    // Start comes first: it has already offered 0, 3 and 44, so a later DO for one of them is
    // consent, not a new request.
    EXPECT_EQ(options.Start(),
              (Bytes{0xFF, kWill, 0, 0xFF, kWill, 3, 0xFF, kWill, 44, 0xFF, kDo, 0, 0xFF, kDo, 3}));
    Bytes answers;
    for (const Said& s : c.server) {
        const Bytes a = options.Answer(s.verb, s.option);
        answers.insert(answers.end(), a.begin(), a.end());
    }
    EXPECT_EQ(answers, c.answers);
    EXPECT_EQ(options.Ready(), c.ready);
    // Searching for an empty string succeeds in any text, so the cases without a refusal need an
    // exact comparison.
    if (*c.refusal == '\0') {
        EXPECT_EQ(options.Refusal(), "");
    } else {
        EXPECT_NE(options.Refusal().find(c.refusal), std::string::npos) << options.Refusal();
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, OptionTalk, ::testing::ValuesIn(kOptionCases), NameByName());

}  // namespace
}  // namespace varnok::test
