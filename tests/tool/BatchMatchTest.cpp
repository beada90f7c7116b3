// batch gives each meter its own file of the folder: the rules, case by case,
// on the meter's identity as discovery decodes it.
#include <gtest/gtest.h>

#include "sim/SampleFiles.h"
#include "support/CaseNames.h"
#include "tool/BatchMatch.h"

namespace varnok::test {
namespace {

using Verdict = tool::MeterMatch::Verdict;

// Builds load files from the simulator's recipes, lays them out as a folder and checks which of
// them a meter gets. JudgeFolderFile first judges each file from its size and bytes; MatchMeter
// then takes the meter's link with the judged list and returns a verdict, an optional index into
// that list and the indexes of the files that compete. The link builders stand for a meter already
// discovered, so no port is opened here. A second test checks the judging alone, by the refusal it
// leaves in the file.
DeviceLink TableMeterLink(bool serialKnown = true) {
    DeviceLink l;
    l.DevType = 7;
    l.DevVersion = 41;
    l.SerialKnown = serialKnown;
    l.DevSerial = 9012;
    l.TableCapable = true;
    return l;
}

// Serial 6217 is what the digits 0, 6, 2, 1, 7 given to ParamFor spell. In the cases below this
// type-5 meter takes files of device code 1 and of device code 2, but not of code 3.
DeviceLink ParamMeterLink() {
    DeviceLink l;
    l.DevType = 5;
    l.DevVersion = 35;
    l.SerialKnown = true;
    l.DevSerial = 6217;
    l.ParamCapable = true;
    return l;
}

// The seed lets two files share one identity and still differ in content, as in the case of a
// serial named twice. With untied set the file skips the identity check, so the serial written
// into it no longer keeps it from a meter with another one.
std::vector<std::uint8_t> TableFor(std::array<std::uint8_t, 4> serial, std::uint8_t seed = 1,
                                   std::uint8_t type = 7, bool untied = false) {
    sim::TableFileRecipe r;
    r.serial = serial;
    r.contentSeed = seed;
    r.type = type;
    r.skipIdentityCheck = untied;
    return sim::MakeTableFile(r);
}

// The low halves of the bytes are the digits: 0x39, 0x30, 0x31, 0x32 reads as 9012, the serial in
// TableMeterLink.
const std::array<std::uint8_t, 4> kSerial9012{0x39, 0x30, 0x31, 0x32};
const std::array<std::uint8_t, 4> kSerial1234{0x31, 0x32, 0x33, 0x34};

// A parameter file spells its serial in five decimal digits, hence the leading zero of 6217. A
// serialSwitch of 1 makes the file untied, so that the digits 0, 0, 0, 0, 0 do not keep it from
// meter 6217.
std::vector<std::uint8_t> ParamFor(std::array<std::uint8_t, 5> digits, std::uint8_t deviceCode = 1,
                                   std::uint8_t serialSwitch = 0, std::uint8_t seed = 1) {
    sim::ParamFileRecipe r;
    r.serialDigits = digits;
    r.deviceCode = deviceCode;
    r.serialSwitch = serialSwitch;
    r.contentSeed = seed;
    return sim::MakeParamFile(r);
}

// Flips one bit and leaves the stored check codes as they were, so the size still passes but the
// codes no longer agree. Index 10 lies inside both the 276-byte and the 50-byte file; the vector
// must hold at least 11 bytes.
std::vector<std::uint8_t> Spoiled(std::vector<std::uint8_t> bytes) {
    bytes[10] ^= 0x01;
    return bytes;
}

// A file's position in the list is its identity: chosen and candidates are both indexes into
// files. WouldRewrite also sets chosen, although the file is not handed out, and candidates is
// filled just for SeveralFiles.
struct MatchCase {
    const char* what;
    DeviceLink meter;
    std::vector<std::vector<std::uint8_t>> files;  // named f0, f1, ... in this order
    Verdict verdict;
    int chosen;  // the file chosen (or that would be rewritten); -1: none
    std::vector<std::size_t> candidates;
};

std::vector<MatchCase> MatchCases() {
    // Has the meter's type but names serial 1234, so it must be passed over for meter 9012.
    const auto other = TableFor(kSerial1234);
    // Carries 1234 as well, yet fits through the skipped check. It wins only where no file names
    // the meter's serial: in the first case the folder is other, 9012, untied, and index 1 is
    // chosen.
    const auto untied = TableFor(kSerial1234, 3, 7, true);
    // For the type-7 meter a type-2 file fits as it is, a type-1 file fits only by being
    // rewritten, and a type-8 file does not fit even with the right serial bytes.
    return {
        {"serial named once",
         TableMeterLink(),
         {other, TableFor(kSerial9012), untied},
         Verdict::Chosen,
         1,
         {}},
        {"serial named twice",
         TableMeterLink(),
         {TableFor(kSerial9012, 1), other, TableFor(kSerial9012, 2)},
         Verdict::SeveralFiles,
         -1,
         {0, 2}},
        {"serial named once beats an untied file",
         TableMeterLink(),
         {untied, TableFor(kSerial9012)},
         Verdict::Chosen,
         1,
         {}},
        {"serial named nowhere, one untied file",
         TableMeterLink(),
         {other, untied},
         Verdict::Chosen,
         1,
         {}},
        {"serial named nowhere, two untied files",
         TableMeterLink(),
         {untied, TableFor(kSerial1234, 4, 2, true)},
         Verdict::SeveralFiles,
         -1,
         {0, 1}},
        {"serial named nowhere, no untied file",
         TableMeterLink(),
         {other},
         Verdict::NoFile,
         -1,
         {}},
        {"another type with the meter's serial does not fit",
         TableMeterLink(),
         {TableFor(kSerial9012, 1, 8)},
         Verdict::NoFile,
         -1,
         {}},
        {"meter without a serial, exactly one file fits",
         TableMeterLink(false),
         {TableFor(kSerial1234, 1, 2), ParamFor({0, 6, 2, 1, 7})},
         Verdict::Chosen,
         0,
         {}},
        {"meter without a serial, two files fit",
         TableMeterLink(false),
         {TableFor(kSerial9012), TableFor(kSerial1234)},
         Verdict::SeveralFiles,
         -1,
         {0, 1}},
        {"a file the load would rewrite to the meter's type",
         TableMeterLink(false),
         {TableFor(kSerial9012, 1, 1)},
         Verdict::WouldRewrite,
         0,
         {}},
        {"an untied type-1 file would be rewritten too",
         TableMeterLink(),
         {TableFor(kSerial1234, 1, 1, true)},
         Verdict::WouldRewrite,
         0,
         {}},
        {"a refused file never fits",
         TableMeterLink(),
         {Spoiled(TableFor(kSerial9012))},
         Verdict::NoFile,
         -1,
         {}},
        {"a file of another size never fits",
         TableMeterLink(false),
         {std::vector<std::uint8_t>(277, 0)},
         Verdict::NoFile,
         -1,
         {}},
        {"parameter file naming the serial",
         ParamMeterLink(),
         {TableFor(kSerial9012), ParamFor({0, 6, 2, 1, 7}), ParamFor({0, 1, 2, 3, 4})},
         Verdict::Chosen,
         1,
         {}},
        {"parameter file of another type does not fit, tied or not",
         ParamMeterLink(),
         {ParamFor({0, 6, 2, 1, 7}, 3), ParamFor({0, 0, 0, 0, 0}, 3, 1)},
         Verdict::NoFile,
         -1,
         {}},
        {"untied parameter file",
         ParamMeterLink(),
         {ParamFor({0, 1, 2, 3, 4}), ParamFor({0, 0, 0, 0, 0}, 2, 1)},
         Verdict::Chosen,
         1,
         {}},
        {"refused parameter file",
         ParamMeterLink(),
         {Spoiled(ParamFor({0, 6, 2, 1, 7}))},
         Verdict::NoFile,
         -1,
         {}},
    };
}

class MatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(MatchTest, GivesTheMeterItsFileOrNone) {
    const MatchCase& c = GetParam();
    std::vector<tool::FolderFile> files;
    for (std::size_t i = 0; i < c.files.size(); ++i) {
        tool::FolderFile f;
        f.name = "f" + std::to_string(i);
        f.size = static_cast<std::int64_t>(c.files[i].size());
        // Bytes are filled in just for the two load file sizes, 276 for a table and 50 for
        // parameters. The 277-byte case therefore has to be turned down by its size alone.
        if (f.size == 276 || f.size == 50) f.bytes = c.files[i];
        tool::JudgeFolderFile(f);
        files.push_back(f);
    }
    // The list is passed after every file has been judged, because the spoiled files have to be
    // recognised as refused ones here.
    const tool::MeterMatch m = tool::MatchMeter(c.meter, files);
    EXPECT_EQ(m.verdict, c.verdict);
    if (c.chosen >= 0) {
        // Asserted, not expected, since the next line dereferences the optional.
        ASSERT_TRUE(m.file.has_value());
        EXPECT_EQ(*m.file, static_cast<std::size_t>(c.chosen));
    } else {
        EXPECT_FALSE(m.file.has_value());
    }
    EXPECT_EQ(m.candidates, c.candidates);
}

INSTANTIATE_TEST_SUITE_P(Rules, MatchTest, ::testing::ValuesIn(MatchCases()), NameByWhat());

TEST(FolderFileJudgement, SortsBySizeAndCheckCodes) {
    const std::vector<std::pair<std::vector<std::uint8_t>, tool::FolderFileRefusal>> cases = {
        {TableFor(kSerial9012), tool::FolderFileRefusal::None},
        {ParamFor({0, 6, 2, 1, 7}), tool::FolderFileRefusal::None},
        {Spoiled(TableFor(kSerial9012)), tool::FolderFileRefusal::BadCodes},
        {Spoiled(ParamFor({0, 6, 2, 1, 7})), tool::FolderFileRefusal::BadCodes},
        {std::vector<std::uint8_t>(51, 0), tool::FolderFileRefusal::WrongSize},
        {{}, tool::FolderFileRefusal::WrongSize},
    };
    // Here the bytes are handed over whatever the size, so 51 bytes must be refused for their size
    // with the content at hand, and the empty file as size 0.
    for (const auto& [bytes, refusal] : cases) {
        tool::FolderFile f;
        f.size = static_cast<std::int64_t>(bytes.size());
        f.bytes = bytes;
        tool::JudgeFolderFile(f);
        EXPECT_EQ(f.refusal, refusal) << bytes.size();
    }
}

}  // namespace
}  // namespace varnok::test
