#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "linux/files/FileErrorFromErrno.h"
#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "sim/SampleFiles.h"
#include "support/FileVarChecks.h"
#include "support/TempDir.h"

namespace varnok {
namespace {

using test::CodeOfOpening;
using test::ExpectReadWriteSeekRoundTrip;
using test::TempDir;

TEST(FileVar, OpenFailuresCarryTheirCodes) {
    TempDir dir;
    const std::string readOnly = dir.File("ro");
    sim::WriteFile(readOnly, {1});
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    sim::WriteFile(dir.File("plain"), {1});

    EXPECT_EQ(CodeOfOpening(dir.File("missing")), 2);
    EXPECT_EQ(CodeOfOpening(dir.File("missing-folder/x")), 2);
    EXPECT_EQ(CodeOfOpening(dir.File("plain/x")), 2);  // a file on the way
    EXPECT_EQ(CodeOfOpening(""), 3);
    EXPECT_EQ(CodeOfOpening(dir.File(std::string(5000, 'n'))), 3);
    EXPECT_EQ(CodeOfOpening(readOnly), 5);
    EXPECT_EQ(CodeOfOpening("/dev/null"), 5);          // not an ordinary file
    EXPECT_EQ(CodeOfOpening(dir.Path().string()), 5);  // a folder
    EXPECT_EQ(CodeOfOpening(dir.File("plain")), 0);
}

TEST(FileVar, ReadsWritesAndSeeksBytes) {
    TempDir dir;
    const std::string path = dir.File("f");
    sim::WriteFile(path, {10, 20, 30, 40});
    ExpectReadWriteSeekRoundTrip(path);
    EXPECT_EQ(sim::ReadFile(path), (std::vector<std::uint8_t>{10, 20, 99, 98}));
}

TEST(FileVar, ReadPastTheEndIsCode100) {
    TempDir dir;
    const std::string path = dir.File("f");
    sim::WriteFile(path, {1, 2});
    FileVar f;
    f.Open(path);
    std::uint8_t buf[3];
    try {
        f.Read(buf, 3);
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.code(), 100);
    }
}

TEST(FileErrorText, MapsSystemErrors) {
    EXPECT_EQ(posix::FileErrorCodeFromErrno(ENOENT), 2);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(ENAMETOOLONG), 3);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(EMFILE), 4);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(EACCES), 5);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(EROFS), 5);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(EISDIR), 5);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(ENOSPC), 101);
    EXPECT_EQ(posix::FileErrorCodeFromErrno(EIO), EIO);
}

}  // namespace
}  // namespace varnok
