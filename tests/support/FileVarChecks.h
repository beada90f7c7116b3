#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "loading/FileError.h"
#include "loading/FileVar.h"

// Checks that both file layers (POSIX and Win32) must pass alike.
namespace varnok::test {

// The error box's code (the table's, or the system's number) of the file
// error that opening PATH raises, or 0 when it opens.
inline int CodeOfOpening(const std::string& path) {
    FileVar f;
    try {
        f.Open(path);
    } catch (const FileError& e) {
        return FileErrorTableCode(e.kind(), e.systemCode());
    }
    return 0;
}

// Opens PATH, a file holding 10 20 30 40, reads two bytes, overwrites the
// next two with 99 98, seeks back to the start and reads all four, then
// closes it. The file then holds 10 20 99 98; the caller checks it on disk.
inline void ExpectReadWriteSeekRoundTrip(const std::string& path) {
    FileVar f;
    f.Open(path);
    EXPECT_EQ(f.Size(), 4);
    EXPECT_EQ(f.Read(), 10);
    EXPECT_EQ(f.Read(), 20);
    const std::uint8_t patch[] = {99, 98};
    f.Write(patch, 2);
    f.Flush();
    f.Seek(0);
    std::uint8_t all[4];
    f.Read(all, 4);
    EXPECT_EQ(std::vector<std::uint8_t>(all, all + 4), (std::vector<std::uint8_t>{10, 20, 99, 98}));
    f.Close();
    EXPECT_FALSE(f.IsOpen());
}

}  // namespace varnok::test
