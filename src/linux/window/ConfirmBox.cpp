#include "linux/window/ConfirmBox.h"

#include "frontend/MainWindowLook.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>

#include "linux/window/ScreenCentring.h"

namespace varnok::qt {

ConfirmBox::ConfirmBox(const std::string& text, QWidget* parent) : QMessageBox(parent) {
    setWindowTitle(QString::fromUtf8(frontend::kConfirmTitle));
    setIcon(QMessageBox::Question);
    setText(DisplayText(text));
    setTextFormat(Qt::PlainText);
    // Captions of the standard question box, given here so that no
    // translation or platform theme changes them.
    yes_ = addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    no_ = addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    setDefaultButton(static_cast<QPushButton*>(yes_));
    setEscapeButton(no_);
    centring_ = new ScreenCentring(this);
}

QString ConfirmBox::DisplayText(const std::string& text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return shown;
}

Answer ConfirmBox::AskUser() {
    closedWithoutAnswer_ = false;
    exec();
    if (closedWithoutAnswer_) return Answer::Closed;
    return clickedButton() == yes_ ? Answer::Yes : Answer::No;
}

void ConfirmBox::showEvent(QShowEvent* event) {
    // The base places the box over its parent; the question belongs in the
    // middle of the screen.
    QMessageBox::showEvent(event);
    if (!event->spontaneous()) centring_->Shown();
}

void ConfirmBox::closeEvent(QCloseEvent* event) {
    // A button press closes the box through its own path with the button
    // already recorded; a close event with no button pressed comes from the
    // title bar or the window menu. The base would count it as the escape
    // button (No); the caller must see it as Closed.
    if (!clickedButton()) closedWithoutAnswer_ = true;
    QMessageBox::closeEvent(event);
}

}  // namespace varnok::qt
