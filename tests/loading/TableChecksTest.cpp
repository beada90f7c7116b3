// The identity checks that run on a table file before anything is sent: its
// serial number as the file carries it, and its type and serial number
// against the connected instrument.
#include <gtest/gtest.h>

#include <array>

#include "loading/LoadContext.h"
#include "loading/LoadTexts.h"
#include "loading/TableFile.h"
#include "loading/TableLoadChecks.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"
#include "support/CaseNames.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace varnok::test {
namespace {

using Serial = std::array<std::uint8_t, 4>;

struct FileSerialCase {
    const char* name;
    std::uint8_t devType;
    Serial fileSerial;  // fs0..fs3, bytes 254..257
    std::uint16_t expected;
};

class TableFileSerialReading : public ::testing::TestWithParam<FileSerialCase> {};

TEST_P(TableFileSerialReading, FollowsTheFourthSerialByteOrTypeEight) {
    const FileSerialCase& c = GetParam();
    TableImage image{};
    std::copy(c.fileSerial.begin(), c.fileSerial.end(), image.begin() + 253);
    EXPECT_EQ(TableFileSerial(image, c.devType), c.expected);
}

// The file's reading is chosen by its fourth serial byte, while the
// instrument's own number is chosen by its third: the cases where the two
// bytes disagree tell the two rules apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableFileSerialReading,
    ::testing::Values(
        FileSerialCase{"Type8TwoBytesWhateverTheFourthByte", 8, {0x39, 0x30, 0x31, 0x32}, 12345},
        FileSerialCase{"AsciiDigits", 1, {0x36, 0x32, 0x31, 0x37}, 6217},
        FileSerialCase{"FourthByteZeroTwoBytes", 1, {0x10, 0x27, 0x00, 0x00}, 10000},
        FileSerialCase{"ThirdByteZeroFourthNotDecimal", 7, {0x10, 0x27, 0x00, 0x05}, 705},
        FileSerialCase{"FourthByteZeroThirdNotTwoBytes", 7, {0x10, 0x27, 0x31, 0x00}, 10000},
        FileSerialCase{"Type8ThirdByteZero", 8, {0x10, 0x27, 0x00, 0x05}, 10000}),
    varnok::test::NameByName());

// What the table checks decide for one file and one instrument.
struct IdentityCase {
    const char* name;
    std::uint8_t devType;
    bool serialKnown;
    std::uint16_t devSerial;
    sim::TableFileRecipe file;
    const char* refusal;  // nullptr: the file passes
};

sim::TableFileRecipe TableFile(std::uint8_t type, Serial serial = {0x39, 0x30, 0x31, 0x32},
                               bool untied = false) {
    sim::TableFileRecipe f;
    f.type = type;
    f.serial = serial;
    f.skipIdentityCheck = untied;
    f.scale = 6;
    return f;
}

class TableIdentity : public ::testing::TestWithParam<IdentityCase> {
protected:
    // Runs the checks on the file, opened as a load would open it.
    bool RunChecks(const std::vector<std::uint8_t>& bytes, TableFileInfo& info) {
        const std::string path = dir.File("t.tbl");
        sim::WriteFile(path, bytes);
        file.Open(path);
        LoadContext ctx{link, line, ui, line, file, outcome};
        return RunTableChecks(ctx, info);
    }

    sim::SimLine line;
    ScriptedUi ui;
    DeviceLink link;
    FileVar file;
    LoadOutcome outcome = LoadOutcome::NotRun;
    TempDir dir;
};

TEST_P(TableIdentity, DecidesBeforeAnythingIsSent) {
    const IdentityCase& c = GetParam();
    link.Connected = true;
    link.DevType = c.devType;
    link.SerialKnown = c.serialKnown;
    link.DevSerial = c.devSerial;
    link.TableCapable = true;

    TableFileInfo info;
    const bool passed = RunChecks(sim::MakeTableFile(c.file), info);

    EXPECT_TRUE(line.Events().empty()) << "the checks spoke to the port";
    if (c.refusal == nullptr) {
        EXPECT_TRUE(passed);
        EXPECT_TRUE(link.Connected);
        EXPECT_TRUE(file.IsOpen());
        EXPECT_TRUE(ui.painted.empty());
        EXPECT_EQ(info.FileType, c.file.type);
        EXPECT_EQ(info.FileScale, 6);
        EXPECT_EQ(info.TableStateFlag, c.file.serial[3] != 0);
        // A file not tied to an instrument clears the link's serial for the
        // rest of this load.
        EXPECT_EQ(link.SerialKnown, c.serialKnown && !c.file.skipIdentityCheck);
    } else {
        EXPECT_FALSE(passed);
        EXPECT_FALSE(link.Connected);
        EXPECT_FALSE(file.IsOpen());
        EXPECT_EQ(ui.Last(), (Painted{c.refusal, StatusColour::Red}));
    }
}

// The instrument's serial bytes 10 27 00 05 read 10000 (by their third
// byte); the same bytes in a file read 705 (by its fourth).
INSTANTIATE_TEST_SUITE_P(
    Cases, TableIdentity,
    ::testing::Values(
        IdentityCase{"SameTypeAndSerial", 7, true, 9012, TableFile(7), nullptr},
        IdentityCase{"TypeOneFileOnTypeSeven", 7, true, 9012, TableFile(1), kTextTypeMismatch},
        IdentityCase{"TypeNineFileOnTypeEight", 8, true, 12345, TableFile(9), kTextTypeMismatch},
        IdentityCase{"TypeSevenFileOnTypeOne", 1, true, 9012, TableFile(7), kTextTypeMismatch},
        IdentityCase{"TypeComparedBeforeSerial", 7, true, 1111, TableFile(2), kTextTypeMismatch},
        IdentityCase{"NoInstrumentSerialAnyType", 7, false, 0, TableFile(1), nullptr},
        IdentityCase{"UntiedFileAnyTypeAndSerial", 7, true, 1111,
                     TableFile(9, {0x11, 0x22, 0x00, 0x00}, true), nullptr},
        IdentityCase{"OtherSerial", 7, true, 9013, TableFile(7), kTextSerialMismatch},
        IdentityCase{"SameRawBytesOtherReading", 7, true, 10000,
                     TableFile(7, {0x10, 0x27, 0x00, 0x05}), kTextSerialMismatch},
        IdentityCase{"OtherRawBytesSameReading", 7, true, 10000,
                     TableFile(7, {0x10, 0x27, 0x31, 0x00}), nullptr},
        IdentityCase{"TypeEightReadsTwoBytes", 8, true, 12345, TableFile(8), nullptr},
        IdentityCase{"TypeOneReadsDigits", 1, true, 12345, TableFile(1), kTextSerialMismatch}),
    varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
