#include <gtest/gtest.h>

#include <utility>

#include "loading/FileError.h"

namespace varnok {
namespace {

TEST(FileErrorText, MatchesTheBoxTexts) {
    const std::pair<int, const char*> cases[] = {
        {2, "File not found."},     {3, "Invalid filename."},          {4, "Too many open files."},
        {5, "File access denied."}, {100, "Read beyond end of file."}, {101, "Disk full."},
        {21, "I/O error 21."},      {1234, "I/O error 1234."},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(FileErrorText(code), text) << code;
}

TEST(FileErrorText, TheErrorCarriesItsCodeAndText) {
    const FileError error(3);
    EXPECT_EQ(error.code(), 3);
    EXPECT_STREQ(error.what(), "Invalid filename");
}

}  // namespace
}  // namespace varnok
