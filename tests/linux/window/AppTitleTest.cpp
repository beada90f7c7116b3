/*
 * Checks how a program path becomes the application title, one table row per rule. The rows expect
 * the folders to be dropped, the rest cut at its first full stop, and the letters after the first
 * put in lower case.
 */
#include <gtest/gtest.h>
#include <ostream>

#include "linux/window/AppTitle.h"
#include "support/CaseNames.h"

namespace {

struct TitleCase {
    const char* name;
    const char* path;
    const char* title;
};

// GoogleTest finds this by argument type and prints the path in place of the struct's raw bytes;
// the quotes keep an empty path visible.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FollowsTheProgramFileName) {
    EXPECT_EQ(varnok::qt::ApplicationTitle(GetParam().path), GetParam().title);
}

// For example, "/bin/Varnok.Loader.v2" loses its folder, then everything from the first full stop,
// leaving "Varnok". In ".hidden" that stop comes first, so nothing is left.
INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitleTest,
    ::testing::Values(TitleCase{"BareName", "VarnokLoader", "Varnokloader"},
                      TitleCase{"InAFolder", "/usr/local/bin/VarnokLoader", "Varnokloader"},
                      TitleCase{"DotInAFolder", "/opt/x.y/VarnokLoader",
                                "Varnokloader"},  // a dot in a folder counts not
                      TitleCase{"CutAtFullStop", "./VarnokLoader.exe",
                                "Varnokloader"},  // cut at the first full stop
                      TitleCase{"CutAtFirstFullStop", "/bin/Varnok.Loader.v2", "Varnok"},
                      TitleCase{"FirstLetterKept", "/bin/varnokLOADER",
                                "varnokloader"},  // the first letter stays as it is
                      TitleCase{"Cyrillic", "/bin/ЗАГРУЗЧИК",
                                "Загрузчик"},  // lower case beyond ASCII
                      TitleCase{"OneLetter", "/bin/A", "A"},
                      TitleCase{"HiddenFile", "/bin/.hidden", ""}, TitleCase{"Empty", "", ""}),
    varnok::test::NameByName());

}  // namespace
