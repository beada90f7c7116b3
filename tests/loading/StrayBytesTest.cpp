// An instrument that sends more than its reply: the bytes beyond it must
// never be taken for the answer to the next request.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "loading/LoadTexts.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using sim::MeterConfig;
using sim::Reply;

enum class Load { Table, ParamPointToPoint, ParamNetwork };

struct StrayCase {
    const char* name;
    Load load;
    Reply after;  // the reply the stray bytes follow
    std::vector<std::uint8_t> stray;
    std::optional<std::uint8_t> startReply;  // the instrument's own answer to the start request
    std::optional<std::uint8_t> finalReply;  // and after the data
    Painted outcome;
    bool imageSent;
};

MeterConfig MeterFor(Load load) {
    MeterConfig c;
    if (load != Load::Table) {
        c.type = 5;
        c.version = 35;
        c.serial = {0x36, 0x32, 0x31, 0x37};
        c.answersPointToPoint = load == Load::ParamPointToPoint;
        c.answersNetwork = load == Load::ParamNetwork;
    }
    return c;
}

std::vector<std::uint8_t> FileFor(Load load) {
    if (load == Load::Table) return sim::MakeTableFile();
    sim::ParamFileRecipe want;
    want.interfaceByte = 4;  // no question on either protocol
    return sim::MakeParamFile(want);
}

class StrayBytes : public LoadFixture, public ::testing::WithParamInterface<StrayCase> {};

TEST_P(StrayBytes, AreNotTakenForTheNextAnswer) {
    const StrayCase& c = GetParam();
    MeterConfig config = MeterFor(c.load);
    config.extraOn = c.after;
    config.extraBytes = c.stray;
    if (c.startReply) config.startReply = *c.startReply;
    config.finalReply = c.finalReply;
    Connect(config);
    const auto file = FileFor(c.load);
    Load(Write("load.bin", file));

    ExpectEnded(c.outcome);
    EXPECT_EQ(meter->Images().size(), c.imageSent ? 1u : 0u);
    if (!c.imageSent) {
        // Nothing went out after the start request.
        const auto heard = meter->Received();
        ASSERT_GE(heard.size(), 2u);
        EXPECT_EQ(std::vector<std::uint8_t>(heard.end() - 2, heard.end()),
                  (std::vector<std::uint8_t>{0xAA, 0x09}));
    }
}

const Painted kTableLost{kTextTableLinkLost, StatusColour::Red};
const Painted kParamLost{kTextParamLinkLost, StatusColour::Red};

INSTANTIATE_TEST_SUITE_P(
    Loads, StrayBytes,
    ::testing::Values(
        // Identification is followed by a stray byte: every load purges first.
        StrayCase{"AfterIdentificationTable",
                  Load::Table,
                  Reply::Identification,
                  {0x3F},
                  {},
                  {},
                  kDone,
                  true},
        StrayCase{"AfterIdentificationParam",
                  Load::ParamPointToPoint,
                  Reply::Identification,
                  {0x3F},
                  {},
                  {},
                  kDone,
                  true},
        StrayCase{"AfterIdentificationNetworkParam",
                  Load::ParamNetwork,
                  Reply::Identification,
                  {0x3F},
                  {},
                  {},
                  kDone,
                  true},
        // After the state reply: a stray byte is not the start reply.
        StrayCase{
            "AfterStateReplyLoadGoesOn", Load::Table, Reply::State, {0x3F}, {}, {}, kDone, true},
        StrayCase{"AfterStateReplyNoReadyFromAnInstrumentNotReady",
                  Load::Table,
                  Reply::State,
                  {0x55},
                  0x3F,
                  {},
                  kTableLost,
                  false},
        // After the start reply: a stray byte is not the final answer.
        StrayCase{"AfterStartReplyRefusedTable",
                  Load::Table,
                  Reply::Start,
                  {0x30},
                  {},
                  0x3F,
                  kTableLost,
                  true},
        StrayCase{"AfterStartReplyRefusedParam",
                  Load::ParamPointToPoint,
                  Reply::Start,
                  {0x30},
                  {},
                  0x3F,
                  kParamLost,
                  true},
        StrayCase{"AfterStartReplyRefusedNetworkParam",
                  Load::ParamNetwork,
                  Reply::Start,
                  {0x30, 0x30},
                  {},
                  0x3F,
                  kParamLost,
                  true},
        StrayCase{"AfterStartReplyAcceptedParam",
                  Load::ParamPointToPoint,
                  Reply::Start,
                  {0x3F},
                  {},
                  {},
                  kDone,
                  true}),
    varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
