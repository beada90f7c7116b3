/*
 * Answers modal dialogs from inside the blocking call that opened them: a chain of single-shot
 * timers polls until an active dialog can be handed to the test's action, and two helpers direct
 * key presses into it.
 */
#include "ModalDriver.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace window_test {

namespace {

constexpr int kPollMs = 10;
// The first poll has 500 left and the last has 0, so 501 polls of 10 ms, about 5 seconds, pass
// before the failure.
constexpr int kMaxPolls = 500;

void Poll(const std::function<void(QWidget*)>& action, int pollsLeft) {
    QTimer::singleShot(kPollMs, [action, pollsLeft]() {
        QWidget* dialog = QApplication::activeModalWidget();
        // A dialog that is visible but not yet active is polled again, because the application's
        // focus widget belongs to the active window.
        if (dialog && dialog->isVisible() && dialog->isActiveWindow()) {
            action(dialog);
        } else if (pollsLeft > 0) {
            Poll(action, pollsLeft - 1);
        } else {
            ADD_FAILURE() << "no modal dialog appeared";
        }
    });
}

}  // namespace

void OnNextModal(const std::function<void(QWidget*)>& action) { Poll(action, kMaxPolls); }

QWidget* KeyTarget(QWidget* dialog) {
    QWidget* focus = QApplication::focusWidget();
    return (focus && focus->window() == dialog) ? focus : dialog;
}

void TypeFileNameAndEnter(QWidget* fileDialog, const QString& name) {
    auto* edit = fileDialog->findChild<QLineEdit*>("fileNameEdit");
    if (!edit) {
        ADD_FAILURE() << "no file name field";
        fileDialog->close();
        return;
    }
    edit->setFocus();
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace window_test
