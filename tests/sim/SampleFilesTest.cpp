// The sample files: every field where the instrument's documentation puts it,
// and check codes that cover exactly the documented bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "device/Crc.h"
#include "sim/ImageChecks.h"
#include "sim/SampleFiles.h"

namespace varnok::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte k of a file, numbered from 1.
std::uint8_t At(const Bytes& f, std::size_t k) { return f.at(k - 1); }

// Both ends are numbered from 1 and both are included, so the pointer moves on by first - 1 and
// the count is last - first + 1. For 244 to 274 that is offset 243 and 31 bytes. The range must
// lie inside f, because a raw pointer is passed on rather than going through the checked At.
std::uint16_t CodeOf(const Bytes& f, std::size_t first, std::size_t last) {
    return CrcOf(f.data() + first - 1, last - first + 1);
}

// Runs the check code over the complement of each byte, one at a time, carrying the running value
// in crc. ~ works on an int, so the cast back to one byte is needed: 0x37 becomes 0xC8, with the
// higher bits dropped.
std::uint16_t InvertedCodeOf(const Bytes& f, std::size_t first, std::size_t last) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t k = first; k <= last; ++k)
        ComputeCRC(static_cast<std::uint8_t>(~At(f, k)), crc);
    return crc;
}

TEST(TableFile, FieldsAndCheckCodesInPlace) {
    // The type, scale and first serial bytes all differ, so a field written to the wrong place
    // shows up.
    const Bytes f = MakeTableFile({.type = 8, .serial = {0x10, 0x27, 0x00, 0x05}, .scale = 3});
    ASSERT_EQ(f.size(), 276u);
    EXPECT_EQ(At(f, 241), 3);
    EXPECT_EQ(At(f, 244), 8);
    EXPECT_EQ(At(f, 254), 0x10);
    EXPECT_EQ(At(f, 255), 0x27);
    EXPECT_EQ(At(f, 256), 0x00);
    EXPECT_EQ(At(f, 257), 0x05);
    // The codes are worked out from the file's own bytes, not written down here, so the table
    // content may change without touching this test. This one is stored low byte first.
    const std::uint16_t table = CodeOf(f, 1, 241);
    EXPECT_EQ(At(f, 242), LowByte(table));
    EXPECT_EQ(At(f, 243), HighByte(table));
    // The second code covers 31 bytes. Bytes 242 and 243, which hold the first code, belong to
    // neither range.
    const std::uint16_t params = CodeOf(f, 244, 274);
    EXPECT_EQ(At(f, 275), LowByte(params));
    EXPECT_EQ(At(f, 276), HighByte(params));
    EXPECT_TRUE(CheckCodesOk(f));
}

TEST(TableFile, SkipIdentityCheckSetsBitSevenOfByte256Only) {
    const Bytes plain = MakeTableFile();
    const Bytes marked = MakeTableFile({.skipIdentityCheck = true});
    // Compared through an OR with the plain file, so the other seven bits of the byte must stay as
    // they were.
    EXPECT_EQ(At(marked, 256), At(plain, 256) | 0x80);
    EXPECT_EQ(At(marked, 255), At(plain, 255));
    // Byte 256 lies in the range 244 to 274, so the code has to be computed after the bit is set.
    EXPECT_TRUE(CheckCodesOk(marked));
}

TEST(TableFile, SeedVariesContentNotIdentity) {
    const Bytes a = MakeTableFile({.contentSeed = 1});
    const Bytes b = MakeTableFile({.contentSeed = 2});
    EXPECT_NE(a, b);
    // The bytes that must not follow the seed: scale at 241, type at 244 and the serial number at
    // 254 to 257.
    for (std::size_t k : {241u, 244u, 254u, 255u, 256u, 257u})
        EXPECT_EQ(At(a, k), At(b, k)) << "byte " << k;
}

TEST(ShortTable, KeepsFirst258BytesAndCodesTheFifteen) {
    const Bytes file = MakeTableFile({.type = 1});
    const Bytes image = ShortTableImage(file);
    ASSERT_EQ(image.size(), 260u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 258, file.begin()));
    // 258 - 244 + 1 gives the fifteen bytes. The long file's code covers 31, so it cannot be
    // carried over and a new one is stored at 259 and 260.
    const std::uint16_t code = CodeOf(image, 244, 258);
    EXPECT_EQ(At(image, 259), LowByte(code));
    EXPECT_EQ(At(image, 260), HighByte(code));
    EXPECT_TRUE(CheckCodesOk(image));
}

TEST(ParamFile, FieldsAndCheckCodesInPlace) {
    const Bytes f = MakeParamFile(
        {.deviceCode = 3, .serialDigits = {7, 0, 0, 0, 9}, .serialSwitch = 1, .interfaceByte = 2});
    ASSERT_EQ(f.size(), 50u);
    EXPECT_EQ(At(f, 7), 2);
    // Digit 7 with the default high half 3 is stored as 0x37; digit 9 likewise becomes 0x39 in
    // byte 20.
    EXPECT_EQ(At(f, 16), 0x37);
    EXPECT_EQ(At(f, 17) & 0x0F, 0);
    EXPECT_EQ(At(f, 20), 0x39);
    EXPECT_EQ(At(f, 21), 1);
    EXPECT_EQ(At(f, 22), 3);
    const std::uint16_t a = CodeOf(f, 1, 46);
    // Code A is split around code B: its high byte is at 47 and its low byte at 50, while B sits
    // between them, low byte first.
    EXPECT_EQ(At(f, 47), HighByte(a));
    EXPECT_EQ(At(f, 50), LowByte(a));
    const std::uint16_t b = InvertedCodeOf(f, 1, 46);
    EXPECT_EQ(At(f, 48), LowByte(b));
    EXPECT_EQ(At(f, 49), HighByte(b));
    EXPECT_TRUE(CheckCodesOk(f));
}

TEST(ParamFile, DigitHighHalfIsKeptOutOfTheDigit) {
    // With a high half of zero the bytes hold the bare digits, 1 in byte 16 up to 5 in byte 20.
    const Bytes f = MakeParamFile({.serialDigits = {1, 2, 3, 4, 5}, .digitHighHalf = 0x00});
    EXPECT_EQ(At(f, 16), 1);
    EXPECT_EQ(At(f, 20), 5);
}

// Each break spoils exactly its own code and leaves the other intact.
TEST(BreakCodes, TableCodes) {
    Bytes t = MakeTableFile();
    BreakTableCode(t, TableCode::Table);
    EXPECT_FALSE(TableCodeOk(t));
    EXPECT_TRUE(TableParamsCodeOk(t));
    // A fresh file, since t already carries a broken code.
    Bytes p = MakeTableFile();
    BreakTableCode(p, TableCode::Params);
    EXPECT_TRUE(TableCodeOk(p));
    EXPECT_FALSE(TableParamsCodeOk(p));
}

TEST(BreakCodes, ParamCodes) {
    Bytes a = MakeParamFile();
    BreakParamCode(a, ParamCode::A);
    EXPECT_FALSE(ParamCodeAOk(a));
    EXPECT_TRUE(ParamCodeBOk(a));
    Bytes b = MakeParamFile();
    BreakParamCode(b, ParamCode::B);
    EXPECT_TRUE(ParamCodeAOk(b));
    EXPECT_FALSE(ParamCodeBOk(b));
}

TEST(ImageChecks, SwappedTableCodeBytesAreWrong) {
    Bytes f = MakeTableFile();
    // If both bytes were equal the swap would change nothing and the test would prove nothing.
    ASSERT_NE(At(f, 242), At(f, 243));
    // The vector counts from 0, so indexes 241 and 242 are bytes 242 and 243.
    std::swap(f[241], f[242]);
    EXPECT_FALSE(CheckCodesOk(f));
}

TEST(ImageChecks, KindsByLength) {
    EXPECT_EQ(KindOfLength(276), ImageKind::Table276);
    EXPECT_EQ(KindOfLength(260), ImageKind::Table260);
    EXPECT_EQ(KindOfLength(50), ImageKind::Param50);
    EXPECT_EQ(KindOfLength(277), ImageKind::Other);
    // A length of no known kind is refused whatever the content, and so is an empty image.
    EXPECT_FALSE(CheckCodesOk(Bytes(277, 0)));
    EXPECT_FALSE(CheckCodesOk(Bytes{}));
}

TEST(SampleFileIo, WritesAndReadsBack) {
    // The process id keeps test runs going on at the same time from sharing a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("varnok-sample-" + std::to_string(::getpid()) + ".bin"))
                                 .string();
    const Bytes f = MakeParamFile();
    WriteFile(path, f);
    EXPECT_EQ(std::filesystem::file_size(path), 50u);
    EXPECT_EQ(ReadFile(path), f);
    // The file has to be gone before the last check, which reads the same path and expects the
    // failure to throw.
    std::filesystem::remove(path);
    EXPECT_THROW(WriteFile("/nonexistent-dir/x.bin", f), std::runtime_error);
    EXPECT_THROW(ReadFile(path), std::runtime_error);
}

}  // namespace
}  // namespace varnok::sim
