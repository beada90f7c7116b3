// The confirmation question as the loads see it through the window.
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <functional>

#include "ModalDriver.h"
#include "WindowFixture.h"
#include "WindowPlace.h"
#include "linux/window/ConfirmBox.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using varnok::Answer;
using varnok::qt::ConfirmBox;

// Gives null, with a recorded failure, when the modal dialog is of another type. The test goes on,
// so a caller can still close the dialog.
ConfirmBox* AsBox(QWidget* dialog) {
    auto* box = qobject_cast<ConfirmBox*>(dialog);
    EXPECT_NE(box, nullptr) << "the modal dialog is not the question";
    return box;
}

// One user action on the open question, and the answer Ask must then return.
struct AnswerCase {
    const char* name;
    std::function<void(QWidget*)> act;
    Answer expected;
};

void Key(QWidget* dialog, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(KeyTarget(dialog), key, mods);
}

class QuestionAnswers : public WindowFixture, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(QuestionAnswers, UserActionGivesAnswer) {
    // Must be set up before Ask, which does not return until the question is answered; act runs
    // while the dialog is open.
    OnNextModal(GetParam().act);
    EXPECT_EQ(window->Ask("Продолжить?"), GetParam().expected);
}

// Escape counts as No, while closing the dialog gives Closed, so the two ways of leaving stay
// distinct.
INSTANTIATE_TEST_SUITE_P(
    Actions, QuestionAnswers,
    ::testing::Values(
        AnswerCase{"Enter", [](QWidget* d) { Key(d, Qt::Key_Enter); }, Answer::Yes},
        AnswerCase{"Return", [](QWidget* d) { Key(d, Qt::Key_Return); }, Answer::Yes},
        AnswerCase{"Escape", [](QWidget* d) { Key(d, Qt::Key_Escape); }, Answer::No},
        AnswerCase{"AltY", [](QWidget* d) { Key(d, Qt::Key_Y, Qt::AltModifier); }, Answer::Yes},
        AnswerCase{"AltN", [](QWidget* d) { Key(d, Qt::Key_N, Qt::AltModifier); }, Answer::No},
        AnswerCase{"ClickYes", [](QWidget* d) { AsBox(d)->YesButton()->click(); }, Answer::Yes},
        AnswerCase{"ClickNo", [](QWidget* d) { AsBox(d)->NoButton()->click(); }, Answer::No},
        AnswerCase{"CloseButton", [](QWidget* d) { d->close(); }, Answer::Closed}),
    varnok::test::NameByName());

TEST_F(WindowFixture, QuestionLooksLikeTheStandardBox) {
    // Proves that the callback ran; without it, a question that never appeared would skip the
    // checks inside unnoticed.
    bool seen = false;
    OnNextModal([&](QWidget* dialog) {
        seen = true;
        ConfirmBox* box = AsBox(dialog);
        if (box) {
            EXPECT_EQ(box->windowTitle(), "Confirm");
            EXPECT_EQ(box->icon(), QMessageBox::Question);
            EXPECT_EQ(box->buttons().size(), 2);
            EXPECT_EQ(box->YesButton()->text(), "&Yes");
            EXPECT_EQ(box->NoButton()->text(), "&No");
            // defaultButton() returns a QPushButton, so it is cast to the base class for the
            // pointer comparison.
            EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->YesButton());
            // Two-line question: "\n\r" shows as one line break.
            EXPECT_EQ(box->text(), QStringLiteral("Текущее и архивные значения объема будут "
                                                  "безвозвратно потеряны.\nОТМЕНИТЬ СТИРАНИЕ?"));
        }
        // Outside the null check, so that a dialog of the wrong type is closed too and Ask can
        // return.
        dialog->close();
    });
    window->Ask(
        "Текущее и архивные значения объема будут безвозвратно потеряны.\n\rОТМЕНИТЬ СТИРАНИЕ?");
    EXPECT_TRUE(seen);
}

TEST_F(WindowFixture, QuestionIsCentredOnTheScreenNotOnTheWindow) {
    ShowAndWaitForDiscovery();
    // In the corner, a window smaller than the screen has its centre away from the screen's, so
    // centring on the wrong one shows.
    window->move(0, 0);
    // Starts far off, so a failure message without any measurement does not read as nearly
    // centred.
    QPoint offset(1000, 1000);
    bool centred = false;
    OnNextModal([&](QWidget* dialog) {
        // The window manager may place the dialog after it is shown, so the position is awaited,
        // not read once.
        centred = WaitUntilCentred(*dialog, kWindowManagerMs, offset);
        dialog->close();
    });
    window->Ask("Вы уверены, что хотите изменить тип интерфейса?");
    EXPECT_TRUE(centred) << "off by " << offset.x() << "," << offset.y();
}

struct TextCase {
    const char* name;
    const char* given;
    const char* shown;
};

// PrintToString escapes control characters, so the "\n\r" in a case prints visibly on one line.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << ::testing::PrintToString(std::string(c.given));
}

class QuestionText : public ::testing::TestWithParam<TextCase> {};

TEST_P(QuestionText, LineBreaksBecomeSingle) {
    EXPECT_EQ(ConfirmBox::DisplayText(GetParam().given), QString::fromUtf8(GetParam().shown));
}

// Each "\n\r" pair becomes one "\n", and pairs are not merged: two in a row give "\n\n", which
// keeps the empty line.
INSTANTIATE_TEST_SUITE_P(Texts, QuestionText,
                         ::testing::Values(TextCase{"OneLine", "один", "один"},
                                           TextCase{"TwoBreaks", "а\n\rб\n\rв", "а\nб\nв"},
                                           TextCase{"EmptyLineBetween", "а\n\r\n\rб", "а\n\nб"},
                                           TextCase{"BreakOnly", "\n\r", "\n"}),
                         varnok::test::NameByName());

}  // namespace
}  // namespace varnok::test
