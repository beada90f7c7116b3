/*
 * Runs FileVar against real files in a temporary folder and checks what a caller sees: the code of
 * a failed opening, the bytes after reads, writes and seeks, and the error kind of a short read.
 * The system-error mapping is tested apart from any file, by feeding errno values straight to
 * FileErrorFromErrno. Each file test makes its own TempDir, so no test depends on what another
 * left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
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

// Codes group by cause: 2 for a path that leads nowhere, 3 for a name that cannot be used, 5 for
// something that exists but is refused, and 0 for success.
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
    // 5000 characters exceed the Linux limits of 255 bytes for a name and 4096 for a path.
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
    // The round trip replaces the last two bytes, 30 and 40, by 99 and 98; the first two and the
    // length of four stay.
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
        // Reached only if Read returns normally; without it a silent short read would pass.
        FAIL() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileErrorKind::ShortRead);
    }
}

// The table's kinds for the errors that mean the same; any other error
// keeps its own number, though 3, 4 and 5 are also the table's codes.
TEST(FileErrorText, MapsSystemErrors) {
    const std::pair<int, const char*> cases[] = {
        {ENOENT, "File not found."},
        {ENOTDIR, "File not found."},
        {ENAMETOOLONG, "Invalid filename."},
        {EMFILE, "Too many open files."},
        {ENFILE, "Too many open files."},
        {EACCES, "File access denied."},
        {EPERM, "File access denied."},
        {EROFS, "File access denied."},
        {EISDIR, "File access denied."},
        {ENOSPC, "Disk full."},
        {EIO, "I/O error 5."},
        {EINTR, "I/O error 4."},
        {ESRCH, "I/O error 3."},
        {ENXIO, "I/O error 6."},
    };
    for (const auto& [err, text] : cases) {
        const FileError e = posix::FileErrorFromErrno(err);
        EXPECT_EQ(FileErrorText(e), text) << err;
        // The original errno survives the merging of kinds, so ENOENT and ENOTDIR share a text but
        // can still be told apart.
        EXPECT_EQ(e.systemCode(), err);
    }
}

// A file opened only to be looked at: read, never written, and a file
// marked read-only is no refusal.
TEST(FileVar, OpenForReadingReadsAReadOnlyFileAndRefusesWrites) {
    TempDir dir;
    const std::string path = dir.File("ro");
    sim::WriteFile(path, {7, 8});
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    FileVar f;
    f.OpenForReading(path);
    EXPECT_EQ(f.Size(), 2);
    EXPECT_EQ(f.Read(), 7);
    const std::uint8_t b = 1;
    EXPECT_THROW(f.Write(&b, 1), FileError);
    f.Close();
    // Read back from disk, since a throw alone would not show that the byte stayed out of the
    // file.
    EXPECT_EQ(sim::ReadFile(path), (std::vector<std::uint8_t>{7, 8}));
    EXPECT_THROW(f.OpenForReading(dir.Path().string()), FileError);  // a folder
}

}  // namespace
}  // namespace varnok
