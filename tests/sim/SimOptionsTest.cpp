// The command line of flowmeter-sim.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

#include "sim/SimOptions.h"
#include "support/CaseNames.h"

namespace varnok::sim {
namespace {

using Args = std::vector<std::string>;

// One command line that must be accepted, with a check of the options it gives. The name serves
// both as the test's name and in failure messages.
struct OptionCase {
    std::string name;
    Args args;
    // Each case looks only at the fields it is about. The options are a temporary that lives until
    // the check returns, so a check must not keep a reference to them.
    std::function<void(const SimOptions&)> check;
};

// GoogleTest finds this function by the type's namespace, so it has to stay beside OptionCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class SimOptionParse : public ::testing::TestWithParam<OptionCase> {};

// A refused command line throws out of ParseSimOptions and fails the case before its check runs.
TEST_P(SimOptionParse, SetsTheField) { GetParam().check(ParseSimOptions(GetParam().args)); }

INSTANTIATE_TEST_SUITE_P(
    Options, SimOptionParse,
    ::testing::Values(
        OptionCase{"Defaults",
                   {},
                   [](const SimOptions& o) {
                       // With no arguments the meter has these values, which the other cases rely
                       // on where they do not set a field.
                       EXPECT_EQ(o.meter.type, 7);
                       EXPECT_EQ(o.meter.version, 41);
                       EXPECT_TRUE(o.meter.answersPointToPoint);
                       EXPECT_FALSE(o.meter.answersNetwork);
                       EXPECT_TRUE(o.device.empty());
                       EXPECT_FALSE(o.once);
                   }},
        OptionCase{
            "Identity",
            {"--type", "5", "--version", "0x28", "--serial", "36323137", "--scale", "4"},
            [](const SimOptions& o) {
                EXPECT_EQ(o.meter.type, 5);
                // Numbers may be decimal or, with 0x in front, hexadecimal: 0x28 is 2 * 16 + 8 =
                // 40.
                EXPECT_EQ(o.meter.version, 40);
                // The serial number is read as hexadecimal without a prefix, two digits to a byte,
                // in the order written: 36323137 gives 0x36, 0x32, 0x31, 0x37.
                EXPECT_EQ(o.meter.serial, (std::array<std::uint8_t, 4>{0x36, 0x32, 0x31, 0x37}));
                EXPECT_EQ(o.meter.scale, 4);
            }},
        OptionCase{"ProtocolNet",
                   {"--protocol", "net"},
                   [](const SimOptions& o) {
                       // Point to point is on by default, so choosing net has to switch it off as
                       // well as switch the network on.
                       EXPECT_FALSE(o.meter.answersPointToPoint);
                       EXPECT_TRUE(o.meter.answersNetwork);
                   }},
        OptionCase{"ProtocolBoth",
                   {"--protocol", "both"},
                   [](const SimOptions& o) {
                       EXPECT_TRUE(o.meter.answersPointToPoint);
                       EXPECT_TRUE(o.meter.answersNetwork);
                   }},
        OptionCase{
            "Heads",
            {"--network-head", "0x0A0B0C", "--state-head", "1122334455667788"},
            [](const SimOptions& o) {
                // A byte string may carry 0x or leave it out; the state head below is given
                // without it.
                EXPECT_EQ(o.meter.networkHead, (std::array<std::uint8_t, 3>{0x0A, 0x0B, 0x0C}));
                // Sixteen digits fill eight bytes, so the last pair, 88, must land at index 7.
                EXPECT_EQ(o.meter.stateHead[7], 0x88);
            }},
        OptionCase{"BadCrc",
                   {"--bad-crc", "state"},
                   [](const SimOptions& o) { EXPECT_EQ(o.meter.badCrcOn, Reply::State); }},
        OptionCase{"Cut",
                   {"--cut", "ident:3"},
                   [](const SimOptions& o) {
                       // The part before the colon names the reply and the part after it is a
                       // count.
                       EXPECT_EQ(o.meter.cutShortOn, Reply::Identification);
                       EXPECT_EQ(o.meter.cutShortAfter, 3u);
                   }},
        OptionCase{"CutFinal",
                   {"--cut", "final:0"},
                   [](const SimOptions& o) { EXPECT_EQ(o.meter.cutShortOn, Reply::Final); }},
        OptionCase{"Replies",
                   {"--start-reply", "3F", "--final-reply", "0x31"},
                   [](const SimOptions& o) {
                       // Reply bytes are hexadecimal with or without the prefix, so 3F needs no
                       // 0x.
                       EXPECT_EQ(o.meter.startReply, 0x3F);
                       // An optional, so that a byte given on the command line can be told from
                       // none given at all.
                       EXPECT_EQ(o.meter.finalReply, std::optional<std::uint8_t>(0x31));
                   }},
        OptionCase{"Flags",
                   {"--silent", "--silent-after-start", "--once"},
                   [](const SimOptions& o) {
                       // These options take no value. Each must leave the next argument alone, or
                       // the one after it would be swallowed.
                       EXPECT_TRUE(o.meter.silent);
                       EXPECT_TRUE(o.meter.silentAfterStart);
                       EXPECT_TRUE(o.once);
                   }},
        OptionCase{"HangUp",
                   {"--hangup-after", "0"},
                   [](const SimOptions& o) {
                       // Zero is a setting of its own, to hang up before any data, and must not be
                       // taken for "not set".
                       EXPECT_EQ(o.meter.hangUpAfterDataBytes, std::optional<std::size_t>(0));
                   }},
        OptionCase{"DataLengthAndIdle",
                   {"--data-length", "10", "--idle-reset-ms", "0"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.meter.dataLength, std::optional<std::size_t>(10));
                       // Given in milliseconds but kept in microseconds; zero is accepted and
                       // stays zero.
                       EXPECT_EQ(o.meter.idleResetUs, 0u);
                   }},
        OptionCase{"Paths",
                   {"--device", "/dev/x", "--link", "/tmp/l", "--log", "/tmp/log"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.device, "/dev/x");
                       EXPECT_EQ(o.link, "/tmp/l");
                       EXPECT_EQ(o.logPath, "/tmp/log");
                       // Not given here, so the delay keeps its default of zero.
                       EXPECT_EQ(o.finalDelayMs, 0u);
                   }},
        OptionCase{"ExtraBytes",
                   {"--extra", "state:0x5530"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.meter.extraOn, Reply::State);
                       // 0x5530 is split into two bytes, the first pair of digits first.
                       EXPECT_EQ(o.meter.extraBytes, (std::vector<std::uint8_t>{0x55, 0x30}));
                   }},
        OptionCase{"Vanish",
                   {"--vanish", "ident:3"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.meter.vanishOn, Reply::Identification);
                       EXPECT_EQ(o.meter.vanishAfter, 3u);
                   }},
        OptionCase{"FloodFromOpen",
                   {"--flood-after", "open", "--flood-byte", "30"},
                   [](const SimOptions& o) {
                       // The word open is stored as Reply::None inside a filled optional. An empty
                       // optional is something else: no flood at all.
                       EXPECT_EQ(o.meter.floodAfter, std::optional<Reply>(Reply::None));
                       // Read as hexadecimal, so 30 means 0x30, which is 48, and not thirty.
                       EXPECT_EQ(o.meter.floodByte, 0x30);
                   }},
        OptionCase{"FloodAfterIdent",
                   {"--flood-after", "ident"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.meter.floodAfter, std::optional<Reply>(Reply::Identification));
                   }},
        OptionCase{"FinalDelay",
                   {"--final-delay-ms", "300"},
                   [](const SimOptions& o) { EXPECT_EQ(o.finalDelayMs, 300u); }},
        OptionCase{"PaceAndImages",
                   {"--pace", "9600", "--images", "/tmp/m.img"},
                   [](const SimOptions& o) {
                       EXPECT_EQ(o.paceBaud, 9600u);
                       EXPECT_EQ(o.imagesPath, "/tmp/m.img");
                       // Without any --meter the bench stays empty, and Lines gives a single line
                       // built from the common options.
                       EXPECT_TRUE(o.bench.empty());
                       // An ASSERT, because the next check uses the first element. In a lambda it
                       // leaves only the lambda, which is enough here as nothing follows it.
                       ASSERT_EQ(o.Lines().size(), 1u);
                       EXPECT_EQ(o.Lines()[0].paceBaud, 9600u);
                   }},
        OptionCase{
            "BenchMetersTakeTheCommonOptionsAndTheirOwn",
            {"--pace", "9600", "--type", "2", "--meter",
             "serial=31313131,link=/tmp/a,log=/tmp/a.log,images=/tmp/a.img", "--meter",
             "type=5,serial=32323232,link=/tmp/b,final-reply=3F,silent-after-start", "--meter",
             "serial=33333333,hangup-after=100,pace=0"},
            [](const SimOptions& o) {
                ASSERT_EQ(o.bench.size(), 3u);
                const SimLineOptions& a = o.bench[0];
                // The type comes from the common --type 2, since this meter does not give one.
                EXPECT_EQ(a.meter.type, 2);
                EXPECT_EQ(a.meter.serial, (std::array<std::uint8_t, 4>{0x31, 0x31, 0x31, 0x31}));
                EXPECT_EQ(a.link, "/tmp/a");
                EXPECT_EQ(a.logPath, "/tmp/a.log");
                EXPECT_EQ(a.imagesPath, "/tmp/a.img");
                EXPECT_EQ(a.paceBaud, 9600u);
                const SimLineOptions& b = o.bench[1];
                // The meter's own type=5 wins over the common 2.
                EXPECT_EQ(b.meter.type, 5);
                EXPECT_EQ(b.meter.finalReply, std::optional<std::uint8_t>(0x3F));
                EXPECT_TRUE(b.meter.silentAfterStart);
                // The log path given for the first meter must not carry over to the second.
                EXPECT_TRUE(b.logPath.empty());
                const SimLineOptions& c = o.bench[2];
                EXPECT_EQ(c.meter.type, 2);
                EXPECT_EQ(c.meter.hangUpAfterDataBytes, std::optional<std::size_t>(100));
                // pace=0 overrides the common 9600, so a zero in a meter's own list counts as
                // given.
                EXPECT_EQ(c.paceBaud, 0u);
                // The final reply belongs to the second meter only; each meter starts again from
                // the common options.
                EXPECT_FALSE(c.meter.finalReply.has_value());
                // One line for each --meter and none besides for the common options.
                EXPECT_EQ(o.Lines().size(), 3u);
            }},
        OptionCase{"Help", {"--help"}, [](const SimOptions& o) { EXPECT_TRUE(o.help); }}),
    varnok::test::NameByName());

// Command lines that must be refused. The parameter is the bare argument list, as there is no
// result to check.
class SimOptionRefused : public ::testing::TestWithParam<Args> {};

TEST_P(SimOptionRefused, Throws) {
    // The type of the exception matters: std::out_of_range, which the standard number conversions
    // throw for values too large, is not an invalid_argument and would fail the case.
    EXPECT_THROW(ParseSimOptions(GetParam()), std::invalid_argument);
}

// The cases cover missing values, numbers out of range (256 and 300 do not fit a byte),
// hexadecimal of the wrong length or with a wrong letter (393031 is three bytes, 555 has an odd
// digit), unknown words, and replies that cannot be chosen. For --meter they add empty items,
// options not allowed inside its list, the same link given twice, and one common log for two
// meters.
INSTANTIATE_TEST_SUITE_P(
    BadInput, SimOptionRefused,
    ::testing::Values(
        Args{"--type"}, Args{"--type", "256"}, Args{"--type", "x"}, Args{"--type", "-1"},
        Args{"--serial", "393031"}, Args{"--serial", "39303G32"}, Args{"--protocol", "rtu"},
        Args{"--bad-crc", "start"}, Args{"--cut", "ident"}, Args{"--cut", "data:3"},
        Args{"--start-reply", "555"}, Args{"--frobnicate"}, Args{"--extra", "state:"},
        Args{"--extra", "state:555"}, Args{"--extra", "55"}, Args{"--vanish", "ident"},
        Args{"--vanish", "data:1"}, Args{"--flood-after", "never"}, Args{"--flood-byte", "1FF"},
        Args{"--pace", "x"}, Args{"--meter"}, Args{"--meter", ""},
        Args{"--meter", "type=5,,serial=31313131"}, Args{"--meter", "type=300"},
        Args{"--meter", "--type=5"}, Args{"--meter", "help"}, Args{"--meter", "meter=type=5"},
        Args{"--meter", "frobnicate"}, Args{"--meter", "link=/tmp/a", "--meter", "link=/tmp/a"},
        Args{"--log", "/tmp/a.log", "--meter", "type=5", "--meter", "type=6"}),
    [](const auto& testCase) {
        // The arguments' letters and digits, the rest as single "_"; the
        // case's number keeps names unique.
        std::string name;
        // For example, --type with 256 is the second case, index 1: the leading dashes are
        // dropped, each argument ends in "_", and the name becomes type_256_1.
        for (const std::string& arg : testCase.param) {
            for (const char ch : arg) {
                // The cast is needed because isalnum is undefined for negative values, which a
                // plain char can have.
                const bool keep = std::isalnum(static_cast<unsigned char>(ch)) != 0;
                if (keep) name += ch;
                // Nothing is added at the start of the name or after another "_", so runs such as
                // "--" or ",," shrink to one or to none.
                if (!keep && !name.empty() && name.back() != '_') name += '_';
            }
            // Separates one argument from the next. An empty argument adds nothing here, as the
            // name already ends in "_".
            if (!name.empty() && name.back() != '_') name += '_';
        }
        // --meter alone and --meter with an empty value both come out as meter_ and differ only by
        // this number, 20 and 21.
        return name + std::to_string(testCase.index);
    });

TEST(SimUsageText, NamesEveryOption) {
    const std::string usage = SimUsage();
    // The space after --silent is deliberate: without it the search would also be satisfied by
    // --silent-after-start.
    for (const char* opt : {"--type",
                            "--version",
                            "--serial",
                            "--scale",
                            "--protocol",
                            "--silent ",
                            "--bad-crc",
                            "--cut",
                            "--start-reply",
                            "--final-reply",
                            "--silent-after-start",
                            "--hangup-after",
                            "--device",
                            "--link",
                            "--log",
                            "--once",
                            "--help",
                            "--data-length",
                            "--network-head",
                            "--state-head",
                            "--idle-reset-ms",
                            "--extra",
                            "--vanish",
                            "--flood-after",
                            "--flood-byte",
                            "--final-delay-ms"}) {
        // A plain search for the text, so it shows that the option is mentioned but not how it is
        // described. The option is printed on failure, since the loop would not tell which one was
        // missing.
        EXPECT_NE(usage.find(opt), std::string::npos) << opt;
    }
}

}  // namespace
}  // namespace varnok::sim
