// The window's text helpers: the application title from the program file's
// name, and the dialog texts' line breaks as Windows draws them.
#include <gtest/gtest.h>

#include <string>

#include "win32/window/AppTitle.h"
#include "win32/window/LineBreaks.h"

namespace {

using varnok::win32::ApplicationTitle;
using varnok::win32::WindowsLineBreaks;

struct TitleCase {
    const wchar_t* path;
    const wchar_t* title;
};

class ApplicationTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, FollowsTheProgramFilesName) {
    EXPECT_EQ(ApplicationTitle(GetParam().path), GetParam().title);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ApplicationTitleTest,
    testing::Values(
        TitleCase{L"C:\\Program Files\\VarnokLoader\\VarnokLoader.exe", L"Varnokloader"},
        TitleCase{L"VarnokLoader.exe", L"Varnokloader"},
        TitleCase{L"D:/tools/VARNOK.LOADER.EXE", L"Varnok"},      // cut at the first full stop
        TitleCase{L"C:\\Загрузка\\ЗАГРУЗЧИК.exe", L"Загрузчик"},  // Cyrillic folds too
        TitleCase{L"C:\\x\\noExtension", L"noextension"}, TitleCase{L"C:\\x\\.hidden.exe", L""},
        TitleCase{L"C:\\x\\a.exe", L"a"}));  // the first letter keeps its case

struct BreakCase {
    const wchar_t* text;
    const wchar_t* shown;
};

class WindowsLineBreaksTest : public testing::TestWithParam<BreakCase> {};

TEST_P(WindowsLineBreaksTest, EachBreakBecomesOneCrLf) {
    EXPECT_EQ(WindowsLineBreaks(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WindowsLineBreaksTest,
    testing::Values(BreakCase{L"one line", L"one line"},
                    BreakCase{L"a\n\rb", L"a\r\nb"},  // the program's own breaks
                    BreakCase{L"a\r\nb", L"a\r\nb"}, BreakCase{L"a\nb", L"a\r\nb"},
                    BreakCase{L"a\n\r\n\rb", L"a\r\n\r\nb"},  // an empty line between
                    BreakCase{L"a\n\nb", L"a\r\n\r\nb"}, BreakCase{L"end\n\r", L"end\r\n"}));

}  // namespace
