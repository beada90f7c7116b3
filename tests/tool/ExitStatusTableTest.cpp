// The exit statuses varnok(1) lists are the ones the outcomes end with.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>

#include "loading/LoadOutcome.h"
#include "tool/Outcomes.h"

namespace varnok {
namespace {

// The manual page's EXIT STATUS section: each status with its words.
std::map<int, std::string> DocumentedStatuses() {
    std::ifstream page(VARNOK_MANUAL_PAGE);
    std::map<int, std::string> statuses;
    std::string line;
    bool inSection = false;
    int current = -1;
    while (std::getline(page, line)) {
        if (line.rfind(".SH", 0) == 0) {
            inSection = line == ".SH EXIT STATUS";
            current = -1;
        } else if (inSection && line.rfind(".B ", 0) == 0 && current == -2) {
            current = std::stoi(line.substr(3));
            statuses[current];
        } else if (inSection && line == ".TP") {
            current = -2;  // the next .B line names a status
        } else if (inSection && current >= 0) {
            statuses[current] += line + " ";
        }
    }
    return statuses;
}

TEST(ExitStatusTable, TheManualPageListsEveryOutcomesStatusAndNoOther) {
    const std::map<int, std::string> documented = DocumentedStatuses();
    ASSERT_FALSE(documented.empty()) << "no EXIT STATUS section in " << VARNOK_MANUAL_PAGE;
    // The statuses that are no outcome of the core: inspect's, the command
    // line's, the records', and batch's own ends.
    std::set<int> used{tool::exit_status::NotSound, tool::exit_status::Usage,
                       tool::exit_status::NoJournal, tool::exit_status::NoServer};
    for (const tool::BatchEnd end :
         {tool::BatchEnd::NoFile, tool::BatchEnd::SeveralFiles, tool::BatchEnd::WouldRewrite,
          tool::BatchEnd::Interrupted, tool::BatchEnd::CopyFailed, tool::BatchEnd::NoJournal,
          tool::BatchEnd::Incomplete}) {
        const tool::OutcomeFacts facts = tool::FactsOf(end);
        EXPECT_TRUE(documented.contains(facts.exitStatus))
            << facts.key << " ends with " << facts.exitStatus << ", which varnok(1) does not list";
        used.insert(facts.exitStatus);
    }
    for (const LoadOutcome outcome : tool::AllOutcomes()) {
        const tool::OutcomeFacts facts = tool::FactsOf(outcome);
        EXPECT_TRUE(documented.contains(facts.exitStatus))
            << facts.key << " ends with " << facts.exitStatus << ", which varnok(1) does not list";
        used.insert(facts.exitStatus);
    }
    for (const auto& [status, words] : documented) {
        EXPECT_TRUE(used.contains(status))
            << "varnok(1) lists " << status << " (" << words << "), which no outcome ends with";
        EXPECT_FALSE(words.empty()) << status;
    }
    EXPECT_EQ(tool::FactsOf(LoadOutcome::FileFailed).exitStatus, tool::exit_status::FileFailed);
    EXPECT_NE(documented.at(tool::exit_status::FileFailed).find("load file"), std::string::npos);
    EXPECT_NE(documented.at(tool::exit_status::Declined).find("answered No"), std::string::npos);
}

// Every outcome but those with no text of their own shows a distinct status
// text, and the console tells its meaning in English.
TEST(ExitStatusTable, EachOutcomeWithATextIsFoundByIt) {
    for (const LoadOutcome outcome : tool::AllOutcomes()) {
        const std::string text = StatusTextOf(outcome);
        if (text.empty()) continue;
        EXPECT_EQ(tool::StatusWithMeaning(text),
                  text + " (" + tool::FactsOf(outcome).meaning + ")");
    }
}

}  // namespace
}  // namespace varnok
