#pragma once
#include <QMessageBox>
#include <QString>

#include "device/UserInterface.h"

class QAbstractButton;

namespace varnok::qt {

class ScreenCentring;

// The confirmation question: title "Confirm", a question-mark icon and the
// buttons "&Yes" (default, taken by Enter) and "&No" (taken by Escape),
// centred on the screen. Unlike a stock message box it tells the close
// button apart from Escape: closing the box without an answer is Closed.
class ConfirmBox : public QMessageBox {
    Q_OBJECT
public:
    // text is the program's UTF-8 question; its "\n\r" line breaks are shown
    // as single line breaks.
    ConfirmBox(const std::string& text, QWidget* parent);

    // Runs the box modally and returns the user's answer.
    Answer AskUser();

    QAbstractButton* YesButton() const { return yes_; }
    QAbstractButton* NoButton() const { return no_; }

    // The question as shown: every "\n\r" becomes one line break.
    static QString DisplayText(const std::string& text);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QAbstractButton* yes_ = nullptr;
    QAbstractButton* no_ = nullptr;
    bool closedWithoutAnswer_ = false;
    ScreenCentring* centring_ = nullptr;  // owned by the box
};

}  // namespace varnok::qt
