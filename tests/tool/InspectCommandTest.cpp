// varnok inspect: what a load file holds and whether it is sound, from its
// bytes alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "ToolFixture.h"
#include "support/CaseNames.h"
#include "tool/FileInspection.h"
#include "tool/Outcomes.h"

namespace varnok::test {
namespace {

using sim::MakeParamFile;
using sim::MakeTableFile;

// Checks how a load file is judged and decoded from its bytes. The fault cases write a file to the
// fixture's folder, run the inspect command on it and look at the exit status and the printed
// words. The facts tests skip the command and the disk: they build a file from a recipe, pass it
// to InspectBytes and compare the decoded fields, then the sentences InspectionText makes of them.
// Where a file must be unsound, it is built correctly first and one thing is then made wrong.
struct FaultCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* fault;  // a piece of the fault's words; nullptr for a sound file
};

// The position counts from 1, so 17 changes file[16] and 276 the last byte of a table file. It
// must lie between 1 and the file's size. The check codes are not computed again, which is what
// makes the change a fault.
std::vector<std::uint8_t> Broken(std::vector<std::uint8_t> file, int position1) {
    file[static_cast<std::size_t>(position1 - 1)] ^= 0x01;
    return file;
}

// The code goes in through the recipe and not into the finished bytes, so the file is built around
// it and the device code is the fault to be found.
std::vector<std::uint8_t> ParamWithCode(std::uint8_t deviceCode) {
    sim::ParamFileRecipe r;
    r.deviceCode = deviceCode;
    return MakeParamFile(r);
}

std::vector<FaultCase> FaultCases() {
    // Positions 17 and 243 belong to the table block and its code, 250 and 276 to the parameter
    // block of the same file. In a parameter file a changed data byte shows in code A, while
    // position 48 upsets code B alone, so both codes have to be compared.
    return {
        {"sound table", MakeTableFile(), nullptr},
        {"sound parameters", MakeParamFile(), nullptr},
        {"table block changed", Broken(MakeTableFile(), 17), "table block's check code"},
        {"table code swapped", Broken(MakeTableFile(), 243), "table block's check code"},
        {"parameter block changed", Broken(MakeTableFile(), 250), "parameter block's check code"},
        {"parameter code changed", Broken(MakeTableFile(), 276), "parameter block's check code"},
        {"code A", Broken(MakeParamFile(), 47), "check code A"},
        {"code B only", Broken(MakeParamFile(), 48), "check code B"},
        {"parameter data", Broken(MakeParamFile(), 3), "check code A"},
        {"unknown device code", ParamWithCode(7), "device code 7"},
        {"empty", {}, "0 bytes"},
        {"one byte too many", std::vector<std::uint8_t>(277, 0), "277 bytes"},
        {"one byte short", std::vector<std::uint8_t>(49, 0), "49 bytes"},
        // Beyond any load file: its size is told whole.
        {"three megabytes", std::vector<std::uint8_t>(3'000'000, 0), "3000000 bytes"},
    };
}

// Takes WithParamInterface because ToolFixture already brings the test base class; TestWithParam
// would add a second one. Tests written with TEST_F on this class have no parameter and must not
// call GetParam.
class InspectFault : public ToolFixture, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InspectFault, IsFoundAndSetsTheExitStatus) {
    const FaultCase& c = GetParam();
    const std::string path = Write("file", c.bytes);
    Run({"inspect", path});
    if (c.fault == nullptr) {
        EXPECT_EQ(status, tool::exit_status::Done) << outText;
        EXPECT_EQ(outText.find("FAULT"), std::string::npos) << outText;
        // The leading spaces and the line break pin the whole word, so a longer word ending in
        // "sound" would not pass.
        EXPECT_NE(outText.find("  sound\n"), std::string::npos) << outText;
    } else {
        EXPECT_EQ(status, tool::exit_status::NotSound) << outText;
        EXPECT_NE(outText.find(std::string("FAULT: ")), std::string::npos) << outText;
        // The general mark is not enough: the words must name the fault that was put in, or a file
        // refused for another reason would pass.
        EXPECT_NE(outText.find(c.fault), std::string::npos) << outText;
    }
    // Inspection never writes.
    EXPECT_EQ(sim::ReadFile(path), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(Files, InspectFault, ::testing::ValuesIn(FaultCases()), NameByWhat());

TEST_F(InspectFault, OneUnsoundFileAmongSoundOnesFailsTheRun) {
    const std::string good = Write("good.tbl", MakeTableFile());
    const std::string bad = Write("bad.par", Broken(MakeParamFile(), 48));
    // The unsound file stands in the middle, so the sound one after it must not reset the status.
    EXPECT_EQ(Run({"inspect", good, bad, good}), tool::exit_status::NotSound);
    EXPECT_EQ(Run({"inspect", good, good}), tool::exit_status::Done);
    // A file that cannot be read counts like an unsound one in the status, and the reason is
    // printed beside its name.
    EXPECT_EQ(Run({"inspect", good, dir.File("missing")}), tool::exit_status::NotSound);
    EXPECT_NE(outText.find("missing: cannot be read: File not found."), std::string::npos)
        << outText;
    // A folder and a device are no load files; a pipe would hang a reader.
    EXPECT_EQ(Run({"inspect", dir.Path().string(), "/dev/null"}), tool::exit_status::NotSound);
    EXPECT_NE(outText.find(": cannot be read: File access denied."), std::string::npos) << outText;
}

TEST(InspectFacts, TableIdentityInEachReading) {
    sim::TableFileRecipe r;
    r.type = 8;
    r.serial = {0x39, 0x30, 0x31, 0x32};
    r.scale = 3;
    const tool::FileInspection f = tool::InspectBytes("t", MakeTableFile(r));
    // Asserted, since the table fields below have a meaning just for a file recognised as a table.
    ASSERT_EQ(f.kind, tool::FileKind::Table);
    EXPECT_EQ(f.table.type, 8);
    EXPECT_EQ(f.table.scale, 3);
    EXPECT_EQ(f.table.serialForType8, 12345);  // 0x39 + 256 x 0x30
    EXPECT_EQ(f.table.serialForOthers, 9012);  // four digits in the low halves
    EXPECT_TRUE(f.table.serialIsDecimal);
    EXPECT_TRUE(f.table.stateFlag);  // byte 257 is 0x32
    EXPECT_FALSE(f.table.notTied);
    // Both readings are kept, but the sentence uses the one that belongs to the file's own type:
    // 12345 for type 8, not 9012.
    EXPECT_NE(tool::InspectionText(f).find("a type-8 instrument with serial number 12345"),
              std::string::npos);

    // Low byte first this is 0x10 + 256 x 0x27 = 16 + 9984 = 10000. The fourth serial byte is the
    // file's byte 257, so the zero there also clears the state flag.
    r.serial = {0x10, 0x27, 0x00, 0x00};
    r.skipIdentityCheck = true;
    const tool::FileInspection g = tool::InspectBytes("t", MakeTableFile(r));
    EXPECT_EQ(g.table.serialForOthers, 10000);  // byte 257 zero: two bytes for every type
    EXPECT_FALSE(g.table.serialIsDecimal);
    EXPECT_TRUE(g.table.notTied);
    EXPECT_FALSE(g.table.stateFlag);
    // An untied file is described by the types it may go to, with no serial number named.
    EXPECT_NE(tool::InspectionText(g).find("any table instrument (types 1, 2, 7, 8, 9)"),
              std::string::npos);
}

TEST(InspectFacts, ParameterIdentityAndInterfaceInWords) {
    struct Case {
        std::uint8_t code, type;
        std::array<std::uint8_t, 5> digits;
        std::uint16_t serial;
        std::uint8_t interfaceByte;
        const char* words;
    };
    // The five digits are kept in 16 bits, so the last row's 99999 becomes 99999 - 65536 = 34463,
    // and such a file names that serial.
    const Case cases[] = {
        {0, 0, {0, 6, 2, 1, 7}, 6217, 2, "switches the instrument's interface off"},
        {2, 5, {7, 0, 0, 0, 0}, 4464, 1, "point-to-point"},  // 70000 modulo 65536
        {3, 6, {0, 0, 0, 0, 1}, 1, 3, "network probe"},
        {4, 16, {9, 9, 9, 9, 9}, 34463, 4, "asked on neither protocol"},
    };
    for (const Case& c : cases) {
        sim::ParamFileRecipe r;
        r.deviceCode = c.code;
        r.serialDigits = c.digits;
        r.interfaceByte = c.interfaceByte;
        // Just the row with code 3 is untied, which is why the last check expects other words for
        // it.
        r.serialSwitch = c.code == 3 ? 1 : 0;
        const tool::FileInspection f = tool::InspectBytes("p", MakeParamFile(r));
        // Cast to int so that a failure shows the code as a number and not as a character.
        SCOPED_TRACE(static_cast<int>(c.code));
        // Switching the interface off or leaving the serial open is a matter for questions at load
        // time and does not make a file unsound.
        EXPECT_TRUE(f.Sound());
        EXPECT_EQ(f.param.expectedType, c.type);
        EXPECT_EQ(f.param.serial, c.serial);
        const std::string text = tool::InspectionText(f);
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
        EXPECT_NE(text.find(c.code == 3 ? "whatever its serial number" : "with serial number"),
                  std::string::npos)
            << text;
    }
}

}  // namespace
}  // namespace varnok::test
