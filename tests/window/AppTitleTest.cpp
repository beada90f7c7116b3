#include <gtest/gtest.h>
#include <ostream>

#include "window/AppTitle.h"

namespace {

struct TitleCase {
    const char* path;
    const char* title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << '"' << c.path << '"'; }

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FollowsTheProgramFileName) {
    EXPECT_EQ(varnok::ApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitleTest,
    ::testing::Values(
        TitleCase{"VarnokLoader", "Varnokloader"},
        TitleCase{"/usr/local/bin/VarnokLoader", "Varnokloader"},
        TitleCase{"/opt/x.y/VarnokLoader", "Varnokloader"},  // a dot in a folder counts not
        TitleCase{"./VarnokLoader.exe", "Varnokloader"},     // cut at the first full stop
        TitleCase{"/bin/Varnok.Loader.v2", "Varnok"},
        TitleCase{"/bin/varnokLOADER", "varnokloader"},  // the first letter stays as it is
        TitleCase{"/bin/ЗАГРУЗЧИК", "Загрузчик"},        // lower case beyond ASCII
        TitleCase{"/bin/A", "A"}, TitleCase{"/bin/.hidden", ""}, TitleCase{"", ""}));

}  // namespace
