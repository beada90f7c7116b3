#pragma once
#include <QMessageBox>
#include <string>

namespace varnok::qt {

// The box that reports a failure of the load file: the error text, the
// application's title as its title, an error icon and one OK button.
class FileErrorBox : public QMessageBox {
    Q_OBJECT
public:
    // text is UTF-8 and is shown as given: the caller has already ended it
    // with its full stop ("File not found.").
    FileErrorBox(const std::string& text, QWidget* parent);

    // The title of the box: the application's title made from the running
    // program file's name.
    static QString BoxTitle();

private:
    void WidenForTitle();
};

}  // namespace varnok::qt
