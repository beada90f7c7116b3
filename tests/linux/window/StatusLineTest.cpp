// The status line: text and colour, and the application-wide cursor.
#include <QLabel>
#include <QPushButton>
#include <optional>
#include <string>
#include <vector>

#include "StatusColours.h"
#include "WindowFixture.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using varnok::StatusColour;

// One SetStatus call and its result. An empty colour means that the call names none, so shown is
// then whatever colour was in force before.
struct StatusStep {
    const char* text;
    std::optional<StatusColour> colour;
    QColor shown;  // the colour the status line has afterwards
};

struct ColourCase {
    const char* name;
    std::vector<StatusStep> steps;
};

class StatusColours : public WindowFixture, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(StatusColours, ColourBelongsToTheFontAndStaysUntilSet) {
    for (const StatusStep& step : GetParam().steps) {
        // All steps of a case run on the same window, so a colour set in one step carries over to
        // the next.
        window->SetStatus(step.text, step.colour);
        EXPECT_EQ(window->pnMess->text(), QString::fromUtf8(step.text));
        EXPECT_EQ(window->pnMess->palette().color(QPalette::WindowText), step.shown)
            << "after \"" << step.text << "\"";
    }
}

// In RedThenNoneStaysRed the first step sets red, and the two later ones pass no colour. Both must
// still show kRed, even though the text is first emptied and then replaced. NavyAtStart sets
// nothing, so it shows the window's initial colour.
INSTANTIATE_TEST_SUITE_P(
    Sequences, StatusColours,
    ::testing::Values(ColourCase{"NavyAtStart", {{"Загрузка завершена", std::nullopt, kNavy}}},
                      ColourCase{"RedThenNoneStaysRed",
                                 {{"Соединение не установлено", StatusColour::Red, kRed},
                                  {"", std::nullopt, kRed},
                                  {"Загрузка завершена", std::nullopt, kRed}}},
                      ColourCase{"RedThenNavy",
                                 {{"Соединение разорвано", StatusColour::Red, kRed},
                                  {"Подождите, пожалуйста...", StatusColour::Navy, kNavy},
                                  {"Соединение установлено", std::nullopt, kNavy}}}),
    varnok::test::NameByName());

TEST_F(WindowFixture, LoadButtonFollowsTheCore) {
    window->SetLoadEnabled(false);
    EXPECT_FALSE(window->btnLoad->isEnabled());
    window->SetLoadEnabled(true);
    EXPECT_TRUE(window->btnLoad->isEnabled());
}

// The cursor is one setting, not a stack: the arrow comes back after any
// number of hourglass settings, and after an override someone else left.
struct CursorCase {
    int hourglassSettings;
    bool strayOverride;
};

void PrintTo(const CursorCase& c, std::ostream* os) {
    *os << c.hourglassSettings << " hourglass"
        << (c.strayOverride ? " after a stray override" : "");
}

class BusyCursor : public WindowFixture, public ::testing::WithParamInterface<CursorCase> {};

TEST_P(BusyCursor, ArrowComesBackInOneSetting) {
    // Qt keeps override cursors on a stack, so this one lies under any hourglass set later.
    if (GetParam().strayOverride) QGuiApplication::setOverrideCursor(QCursor(Qt::IBeamCursor));
    for (int i = 0; i < GetParam().hourglassSettings; ++i) {
        window->SetBusyCursor(true);
        // ASSERT stops the test here, since the next line dereferences the pointer.
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    // One call has to empty the whole stack. In the case {1, true} the stray I-beam lies under the
    // hourglass, and taking off a single entry would leave the I-beam showing.
    window->SetBusyCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Asking for the arrow when no override is left must change nothing. The case of 0 hourglass
    // settings tests the same on a fresh window.
    window->SetBusyCursor(false);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Settings, BusyCursor,
                         ::testing::Values(CursorCase{1, false}, CursorCase{2, false},
                                           CursorCase{3, false}, CursorCase{1, true},
                                           CursorCase{0, false}),
                         [](const auto& testCase) {
                             // googletest needs names that are unique and made of letters, digits
                             // and underscores. The case {1, true} becomes
                             // "1HourglassOverStrayCursor", which keeps it apart from
                             // "1Hourglass".
                             return std::to_string(testCase.param.hourglassSettings) + "Hourglass" +
                                    (testCase.param.strayOverride ? "OverStrayCursor" : "");
                         });

TEST_F(WindowFixture, ComputeCrcIsTheInstrumentsCheckCode) {
    // The network identification request 0x01 0x65 carries 0xC0 0x0B.
    std::uint16_t crc = 0xFFFF;
    // crc is both input and output: each call folds one byte into the running value, which starts
    // at 0xFFFF, so the bytes must be given in sending order.
    window->ComputeCRC(0x01, crc);
    window->ComputeCRC(0x65, crc);
    // The low byte is sent first, so the bytes 0xC0 0x0B make up the value 0x0BC0.
    EXPECT_EQ(crc, 0x0BC0);
}

}  // namespace
}  // namespace varnok::test
