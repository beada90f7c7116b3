/*
 * Checks how an error kind and a system number turn into the text for a box and a numeric code,
 * first through the free functions, then through an error object built from such a pair.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "loading/FileError.h"

namespace varnok {
namespace {

TEST(FileErrorText, EachKindHasTheBoxTextAndTheTablesCode) {
    // A row gives the kind, the system number, then the expected text and code. For a named kind
    // the number is not passed on: BadName with 36 yields code 3.
    const std::tuple<FileErrorKind, int, const char*, int> cases[] = {
        {FileErrorKind::NotFound, 2, "File not found.", 2},
        {FileErrorKind::BadName, 36, "Invalid filename.", 3},
        {FileErrorKind::TooManyOpen, 24, "Too many open files.", 4},
        {FileErrorKind::AccessDenied, 13, "File access denied.", 5},
        {FileErrorKind::ShortRead, 0, "Read beyond end of file.", 100},
        {FileErrorKind::ShortWrite, 28, "Disk full.", 101},
        // An error no kind names keeps the system's number, even where it is
        // one of the table's own numbers (EIO is 5, ESRCH 3 on Linux).
        {FileErrorKind::SystemError, 21, "I/O error 21.", 21},
        {FileErrorKind::SystemError, 5, "I/O error 5.", 5},
        {FileErrorKind::SystemError, 3, "I/O error 3.", 3},
        {FileErrorKind::SystemError, 1234, "I/O error 1234.", 1234},
    };
    for (const auto& [kind, system, text, code] : cases) {
        EXPECT_EQ(FileErrorText(kind, system), text) << system;
        EXPECT_EQ(FileErrorTableCode(kind, system), code) << text;
    }
}

TEST(FileErrorText, TheErrorCarriesItsKindNumberAndText) {
    const FileError error(FileErrorKind::SystemError, 5);
    EXPECT_EQ(error.kind(), FileErrorKind::SystemError);
    EXPECT_EQ(error.systemCode(), 5);
    // what() has no closing full stop, while FileErrorText ends the same words with one.
    EXPECT_STREQ(error.what(), "I/O error 5");
    EXPECT_EQ(FileErrorText(error), "I/O error 5.");
}

}  // namespace
}  // namespace varnok
