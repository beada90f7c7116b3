#pragma once
#include <QObject>
#include <QString>

class QFileDialog;
class QWidget;

namespace varnok::qt {

// The window's file-open dialog (OpenDialog): Qt's own file dialog with all
// files listed, the default title, and a typed name accepted whether or not
// the file exists (opening it reports that). It is made the first time it
// is shown, so the window's start does not wait for it; after that the same
// dialog opens each time, with the last chosen file's name filled in and
// selected, so that typing replaces it.
class OpenFileDialog : public QObject {
    Q_OBJECT
public:
    explicit OpenFileDialog(QWidget* owner);

    // Shows the dialog modally. True when the user chose a file; path is
    // then its full name.
    bool Choose(QString& path);

    // The dialog, or nullptr before it was first shown.
    QFileDialog* Dialog() const { return dialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QFileDialog* Make();
    void SelectFileName();
    void FitSideBarAndColumns();
    void EndCompletion();

    QWidget* owner_;
    QFileDialog* dialog_ = nullptr;  // a child of owner_ once made
    QString chosen_;                 // the last chosen file's full name
};

}  // namespace varnok::qt
