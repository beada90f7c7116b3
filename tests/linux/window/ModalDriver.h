#pragma once
#include <QString>
#include <QWidget>
#include <functional>

namespace window_test {

// Schedules action for the next modal dialog: it runs from inside the
// dialog's own event loop once the dialog is shown, so a test can answer a
// question that the code under test is waiting on. The action must end the
// dialog. If no dialog appears within a few seconds the test fails.
void OnNextModal(const std::function<void(QWidget*)>& action);

// The widget that takes the keyboard in dialog: its focus widget, or the
// dialog itself.
QWidget* KeyTarget(QWidget* dialog);

// Types name into a file dialog's file name field and presses Enter.
void TypeFileNameAndEnter(QWidget* fileDialog, const QString& name);

}  // namespace window_test
