// varnok's command line and the choice of language.
#include <gtest/gtest.h>

#include "ToolFixture.h"
#include "frontend/BuildIdentity.h"
#include "frontend/Version.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"

namespace varnok::test {
namespace {

// Drives the tool from argument lists and checks what it prints and returns, mostly through the
// fixture's Run, which leaves the two outputs in outText and errText until the next call. Parsing
// and the choice of language are also called directly, without a run. The language is a setting
// that outlives a run, so a test that switches to Russian switches back to English before it goes
// on.
TEST_F(ToolFixture, MistakesOnTheCommandLineGiveStatus2AndTheUsage) {
    // Each entry is a complete argument list with a mistake in it. Ports 0 and 17 lie just outside
    // the accepted numbers, and "all" is a mistake for probe and load though batch takes it. A
    // repeated --port is wrong for them even when both name the same port.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"flash"},
        {"load"},
        {"load", "a", "b"},
        {"inspect"},
        {"ports", "file"},
        {"probe", "--port"},
        {"probe", "--port", "0"},
        {"probe", "--port", "17"},
        {"probe", "--port", "123"},
        {"probe", "--port", ""},
        {"probe", "--port", "all"},
        {"load", "f", "--port", "all"},
        {"load", "f", "--yes", "--no"},
        {"inspect", "f", "--yes"},
        {"inspect", "f", "--trace", "t"},
        {"probe", "--probe"},
        {"ports", "--port", "1"},
        {"probe", "--frobnicate"},
        {"batch"},
        {"batch", "a", "b"},
        {"batch", "d", "--trace", "t"},
        {"batch", "d", "--port", "17"},
        {"batch", "d", "--yes", "--no"},
        {"load", "f", "--report", "r"},
        {"load", "f", "--port", "1", "--port", "2"},
        {"probe", "--port", "1", "--port", "1"},
    };
    for (const auto& args : wrong) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        EXPECT_EQ(Run(args), tool::exit_status::Usage) << joined;
        EXPECT_NE(errText.find("Usage:"), std::string::npos) << joined;
        // Kept before the next Run replaces errText. The first line holds the message itself,
        // ahead of the usage.
        const std::string english = errText.substr(0, errText.find('\n'));
        // A mistake has to be caught before the scan, so the simulated line must have seen no
        // attempt to open a port.
        EXPECT_TRUE(line.OpenPorts().empty()) << joined;
        // The same mistake in Russian, in the user's words.
        tool::SetLanguage(tool::Language::Russian);
        EXPECT_EQ(Run(args), tool::exit_status::Usage) << joined;
        tool::SetLanguage(tool::Language::English);
        EXPECT_NE(errText.find("Использование:"), std::string::npos) << joined;
        const std::string russian = errText.substr(0, errText.find('\n'));
        // Comparing first lines shows that the message is translated too, not just the usage
        // heading below it.
        EXPECT_NE(russian, english) << joined;
        // With --json the mistake is one JSON object on the output.
        std::vector<std::string> withJson = args;
        // Appended last, the option follows a bare --port in the list "probe --port", where it
        // could be taken for the missing value. The mistake must be told as JSON there as well.
        withJson.push_back("--json");
        EXPECT_EQ(Run(withJson), tool::exit_status::Usage) << joined;
        EXPECT_NE(outText.find("\"outcome\":\"usage\""), std::string::npos) << joined << outText;
        // The first line break has to be the last character, which means one line in all. The
        // check above has already ruled out an empty output, for which both sides would be equal
        // too.
        EXPECT_EQ(outText.find('\n'), outText.size() - 1) << joined << outText;
    }
    EXPECT_EQ(Run({"--help"}), tool::exit_status::Done);
    EXPECT_NE(outText.find("varnok load FILE"), std::string::npos);
    EXPECT_EQ(Run({"--version"}), tool::exit_status::Done);
    // The version, and the commit and day of the build.
    EXPECT_EQ(outText, std::string("varnok " VARNOK_VERSION " (commit ") + BuildCommit() +
                           ", built " + BuildDate() + ")\n");
}

// Unlike load and probe, batch may name several ports; they are kept as text, in the order given,
// with "all" among them and other options in between.
TEST(BatchCommandLine, TakesEveryPortNamedAndTheReport) {
    std::string error;
    const std::optional<tool::Options> o =
        tool::ParseOptions({"batch", "bench", "--port", "3", "--no", "--port", "/dev/ttyUSB12",
                            "--port", "all", "--report", "r.jsonl", "--json"},
                           error);
    ASSERT_TRUE(o.has_value()) << error;
    EXPECT_EQ(o->command, "batch");
    EXPECT_EQ(o->files, std::vector<std::string>{"bench"});
    EXPECT_EQ(o->ports, (std::vector<std::string>{"3", "/dev/ttyUSB12", "all"}));
    // The answer has three states: yes, no and not given. Comparing with an optional that holds
    // false tells --no from a missing answer.
    EXPECT_EQ(o->answer, std::optional<bool>(false));
    EXPECT_EQ(o->reportPath, "r.jsonl");
    EXPECT_TRUE(o->json);
}

// The first argument that is neither null nor empty decides, and the later ones are not consulted:
// an empty first one gives way to ru_UA, while "C" in front ends the search in English.
TEST(Language, RussianOnlyWhenTheLocaleSaysSo) {
    using tool::Language;
    using tool::LanguageFromLocale;
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "ru_RU.UTF-8"), Language::Russian);
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "ru"), Language::Russian);
    EXPECT_EQ(LanguageFromLocale("", "ru_UA.UTF-8", "en_US.UTF-8"), Language::Russian);
    EXPECT_EQ(LanguageFromLocale("en_GB.UTF-8", nullptr, "ru_RU.UTF-8"), Language::English);
    EXPECT_EQ(LanguageFromLocale("C", nullptr, "ru_RU.UTF-8"), Language::English);
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, nullptr), Language::English);
    // The language code has to match as a whole; "rup" begins with "ru" but is a different code.
    EXPECT_EQ(LanguageFromLocale(nullptr, nullptr, "rup_RO"), Language::English);
}

TEST_F(ToolFixture, RussianLinesKeepTheWindowsTexts) {
    tool::SetLanguage(tool::Language::Russian);
    // No meter is attached, so the probe ends with the text for no connection.
    Run({"probe"});
    tool::SetLanguage(tool::Language::English);
    // The line break right after the text shows that Russian output adds no meaning in brackets,
    // as the English run below does.
    EXPECT_NE(outText.find("Соединение не установлено\n"), std::string::npos) << outText;
    EXPECT_NE(outText.find("порт  1 (COM1), запрос 1: нет устройства"), std::string::npos)
        << outText;
    Run({"probe"});
    EXPECT_NE(outText.find("Соединение не установлено (no instrument found)\n"), std::string::npos)
        << outText;
}

}  // namespace
}  // namespace varnok::test
