// The Win32 file layer under wine: wide paths (Cyrillic folders), the
// system's own error codes, reads, writes and the refusal of what is no
// ordinary file.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "support/FileVarChecks.h"
#include "support/TempDir.h"
#include "win32/files/FileErrorFromLastError.h"
#include "win32/text/WideText.h"

namespace varnok {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::CodeOfOpening;
using test::ExpectReadWriteSeekRoundTrip;
using test::TempDir;

// Opens files through FileVar and compares the outcome with the system's own error codes, or with
// the bytes on disk. Put and Get reach the same files through the standard streams, so what
// FileVar writes is checked by a reader independent of it. Both take UTF-8 strings and go through
// PathOf, whose u8string makes the path decode them as UTF-8 whatever the narrow encoding is.
// Tests that touch the disk work in a TempDir of their own, declared before any FileVar so that
// the file object is destroyed first.
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// The stream closes when the helper returns, so the file is not held when the test opens it next.
void Put(const std::string& utf8Path, const Bytes& bytes) {
    std::ofstream out(PathOf(utf8Path), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << utf8Path;
}

Bytes Get(const std::string& utf8Path) {
    std::ifstream in(PathOf(utf8Path), std::ios::binary);
    // A file that cannot be opened gives an empty vector, so comparing with non-empty bytes also
    // proves that the open worked.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

TEST(WideText, RoundTripsCyrillicAndRefusesBrokenUtf8) {
    std::wstring wide;
    ASSERT_TRUE(win32::ToWide("Таблицы\\файл.tbl", wide));
    EXPECT_EQ(wide, L"\u0422\u0430\u0431\u043b\u0438\u0446\u044b\\\u0444\u0430\u0439\u043b.tbl");
    EXPECT_EQ(win32::ToUtf8(wide), "Таблицы\\файл.tbl");
    // 0xC3 starts a two-byte sequence, but "(" is 0x28 and no continuation byte (0x80 to 0xBF).
    EXPECT_FALSE(win32::ToWide("bad \xC3(", wide));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Win32FileVar, OpenFailuresCarryTheSystemsCodes) {
    TempDir dir;
    const std::string plain = dir.File("plain.bin");
    Put(plain, {1});
    const std::string readOnly = dir.File("ro.bin");
    Put(readOnly, {1});
    // Set only after Put has written the byte, since the attribute would refuse that write as
    // well.
    ASSERT_TRUE(SetFileAttributesW(PathOf(readOnly).c_str(), FILE_ATTRIBUTE_READONLY));

    // Code 0 in the last row stands for an open that succeeds. Device names must give 5 even
    // behind a folder (COM3) or in the device namespace form (COM2).
    const std::pair<std::string, int> cases[] = {
        {dir.File("missing.tbl"), ERROR_FILE_NOT_FOUND},      // 2 "File not found"
        {dir.File("no-folder/x.tbl"), ERROR_PATH_NOT_FOUND},  // 3 "Invalid filename"
        {"", ERROR_PATH_NOT_FOUND},                           // 3
        {readOnly, ERROR_ACCESS_DENIED},                      // 5 "File access denied"
        {dir.Path().string(), ERROR_ACCESS_DENIED},           // a folder
        {"NUL", ERROR_ACCESS_DENIED},                         // devices are no load files
        {"COM1", ERROR_ACCESS_DENIED},
        {dir.File("COM3"), ERROR_ACCESS_DENIED},
        {"\\\\.\\COM2", ERROR_ACCESS_DENIED},
        {"bad \xC3(", ERROR_NO_UNICODE_TRANSLATION},
        {plain, 0},
    };
    for (const auto& [path, code] : cases) EXPECT_EQ(CodeOfOpening(path), code) << path;
    EXPECT_EQ(FileErrorText(win32::FileErrorFromLastError(ERROR_PATH_NOT_FOUND)),
              "Invalid filename.");
}

TEST(Win32FileVar, FileInACyrillicFolderOpensReadsAndWrites) {
    TempDir dir;
    std::filesystem::create_directories(PathOf(dir.File("Таблицы расходомеров")));
    const std::string path = dir.File("Таблицы расходомеров/прибор №7.tbl");
    Put(path, {10, 20, 30, 40});
    ExpectReadWriteSeekRoundTrip(path);
    // Two of the four bytes, 30 and 40, were overwritten with 99 and 98; the length stays at four.
    EXPECT_EQ(Get(path), (Bytes{10, 20, 99, 98}));
}

TEST(Win32FileVar, ReadPastTheEndIsCode100AndANegativeSeekTheSystemsCode) {
    TempDir dir;
    const std::string path = dir.File("short.bin");
    Put(path, {1, 2});
    FileVar f;
    f.Open(path);
    std::uint8_t buf[3];
    try {
        // Three bytes are asked of a two-byte file: a partial read must throw, not pass as a
        // success.
        f.Read(buf, 3);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileErrorKind::ShortRead);
    }
    // Seeking past the end is no error by itself; offset 5 in a file of two bytes shows up only at
    // the next read.
    f.Seek(5);
    try {
        f.Read();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.kind(), FileErrorKind::ShortRead);
    }
    try {
        f.Seek(-1);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_EQ(e.systemCode(), ERROR_NEGATIVE_SEEK);
        EXPECT_EQ(FileErrorText(e), "I/O error 131.");
    }
}

// While the program holds the load file, nobody may change it; reading it
// stays possible. Closing lets it go, so the same file opens afresh.
TEST(Win32FileVar, OpenLoadFileIsKeptFromOtherWriters) {
    TempDir dir;
    const std::string path = dir.File("held.tbl");
    Put(path, {1, 2, 3});
    FileVar f;
    f.Open(path);
    // f is still open here, so this second open meets its sharing mode and gets code 32.
    EXPECT_EQ(CodeOfOpening(path), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(FileErrorText(win32::FileErrorFromLastError(ERROR_SHARING_VIOLATION)),
              "I/O error 32.");
    EXPECT_EQ(Get(path), (Bytes{1, 2, 3}));
    // f lives until the end of the test, so without this close the next open would be refused
    // again.
    f.CloseQuietly();
    EXPECT_EQ(CodeOfOpening(path), 0);
}

// A file another program holds without sharing cannot be loaded.
TEST(Win32FileVar, FileHeldByAnotherProgramIsRefused) {
    TempDir dir;
    const std::string path = dir.File("locked.tbl");
    Put(path, {1});
    // The share mode 0 keeps out every other open until CloseHandle, although this handle itself
    // only reads.
    const HANDLE other = CreateFileW(PathOf(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CodeOfOpening(path), ERROR_SHARING_VIOLATION);
    CloseHandle(other);
    // The same path opens now, so the refusal above came from the other handle and not from the
    // file.
    EXPECT_EQ(CodeOfOpening(path), 0);
}

}  // namespace
}  // namespace varnok
