// The ports a command is given with --port, as targets: the window's
// numbers first in their order, each port once, the others numbered from 17
// in the order given, "all" as the system lists its ports.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "support/CaseNames.h"
#include "tool/PortTargets.h"

namespace varnok::test {
namespace {

struct TargetCase {
    const char* what;
    std::vector<std::string> given;
    std::vector<std::pair<int, std::string>> expected;  // nullopt result: empty with an error
};

class PortTargets : public ToolFixture, public ::testing::WithParamInterface<TargetCase> {
protected:
    PortTargets() {
        env.portNamed = [](const std::string& given, std::string& error) {
            if (given.front() != '/') {
                error = "not a path";
                return std::optional<tool::PortTarget>();
            }
            // One of the window's own device names is its number.
            if (given == "/dev/COM3") return std::optional<tool::PortTarget>({3, given});
            return std::optional<tool::PortTarget>({0, given});
        };
        env.everyPort = [] {
            return std::vector<tool::PortTarget>{
                {2, "COM2"}, {0, "/dev/extra1"}, {0, "/dev/extra2"}};
        };
    }
};

TEST_P(PortTargets, AreOrderedNumberedAndOnce) {
    tool::Options o;
    o.ports = GetParam().given;
    std::string error;
    const auto targets = tool::TargetsOf(o, env, error);
    ASSERT_TRUE(targets.has_value()) << error;
    std::vector<std::pair<int, std::string>> got;
    for (const tool::PortTarget& t : *targets) got.emplace_back(t.portNo, t.name);
    EXPECT_EQ(got, GetParam().expected);
    EXPECT_TRUE(line.OpenPorts().empty());  // naming ports opens none
}

INSTANTIATE_TEST_SUITE_P(
    Given, PortTargets,
    ::testing::Values(
        TargetCase{"none", {}, {}},
        TargetCase{"numbers sorted and once", {"5", "2", "5"}, {{2, "COM2"}, {5, "COM5"}}},
        TargetCase{"names after numbers in the order given",
                   {"/dev/b", "4", "/dev/a"},
                   {{4, "COM4"}, {17, "/dev/b"}, {18, "/dev/a"}}},
        TargetCase{"a name given twice is one port", {"/dev/a", "/dev/a"}, {{17, "/dev/a"}}},
        TargetCase{
            "a window's device by name is its number", {"/dev/COM3", "3"}, {{3, "/dev/COM3"}}},
        TargetCase{"all, with a port also given",
                   {"/dev/extra2", "all"},
                   {{2, "COM2"}, {17, "/dev/extra2"}, {18, "/dev/extra1"}}}),
    NameByWhat());

TEST_F(ToolFixture, APortTheSystemDoesNotTakeIsAnErrorNamingIt) {
    tool::Options o;
    std::string error;
    o.ports = {"ttyUSB0"};
    EXPECT_FALSE(tool::TargetsOf(o, env, error).has_value());  // no names taken at all here
    EXPECT_NE(error.find("ttyUSB0: "), std::string::npos) << error;
    o.ports = {"all"};
    EXPECT_FALSE(tool::TargetsOf(o, env, error).has_value());  // no list of ports here
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(Run({"batch", dir.File(""), "--port", "all"}), tool::exit_status::Usage);
    EXPECT_TRUE(line.OpenPorts().empty());
}

}  // namespace
}  // namespace varnok::test
