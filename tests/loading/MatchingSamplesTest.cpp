/*
 * Loads a good file and then a broken one into each listed instrument. The samples are made from
 * the same configuration as the simulated instrument, whose type decides between the table pair
 * and the parameter pair.
 */
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "loading/LoadTexts.h"
#include "sim/MatchingSamples.h"

namespace varnok::test {
namespace {

struct SampleCase {
    const char* name;
    std::uint8_t type;
    std::uint8_t version;
    std::array<std::uint8_t, 4> serial;
    bool network;
};

class SamplesForAnInstrument : public LoadFixture,
                               public ::testing::WithParamInterface<SampleCase> {
protected:
    // The test calls this twice, so that samples and attached instrument agree. Exactly one of the
    // two answer flags is set.
    sim::MeterConfig Meter() const {
        sim::MeterConfig m;
        m.type = GetParam().type;
        m.version = GetParam().version;
        m.serial = GetParam().serial;
        m.answersPointToPoint = !GetParam().network;
        m.answersNetwork = GetParam().network;
        return m;
    }
    // Types not named here get the parameter files: 5, 6 and 16 among the cases below.
    bool TakesTables() const {
        const std::uint8_t t = GetParam().type;
        return t == 1 || t == 2 || t == 7 || t == 8 || t == 9;
    }
};

TEST_P(SamplesForAnInstrument, GoodFileLoadsAndBrokenFileIsRefused) {
    const sim::MatchingSamples samples = sim::MakeSamplesFor(Meter());
    Connect(Meter());
    Load(Write("good", TakesTables() ? samples.table : samples.params));
    ExpectEnded({kTextDone, StatusColour::Navy});

    // The first load ended the link, so this click has to find the instrument again. The expected
    // text is the corrupt one, not the wrong-size one, so the broken file must keep a size the
    // instrument accepts.
    Load(Write("broken", TakesTables() ? samples.tableBroken : samples.paramsBroken));
    ExpectEnded({TakesTables() ? kTextTableFileCorrupt : kTextParamFileCorrupt, StatusColour::Red});
}

// The case names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Instruments, SamplesForAnInstrument,
    ::testing::Values(SampleCase{"Type7", 7, 41, {0x39, 0x30, 0x31, 0x32}, false},
                      SampleCase{"Type8", 8, 30, {0x39, 0x30, 0x31, 0x32}, false},
                      SampleCase{"Type1TwoByteSerial", 1, 70, {0x10, 0x27, 0x00, 0x05}, false},
                      SampleCase{"Type5", 5, 35, {0x36, 0x32, 0x31, 0x37}, false},
                      SampleCase{"Type5Network", 5, 35, {0x36, 0x32, 0x31, 0x37}, true},
                      SampleCase{"Type16NoSerial", 16, 102, {0, 0, 0, 0}, false},
                      SampleCase{"Type6", 6, 21, {0x31, 0x32, 0x33, 0x34}, true}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace varnok::test
