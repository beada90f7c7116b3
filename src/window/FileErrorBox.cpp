/*
 * Sets up a critical message box with a single OK button, titled after the program file's name.
 */
#include "window/FileErrorBox.h"

#include <QCoreApplication>

#include "window/AppTitle.h"

namespace varnok {

FileErrorBox::FileErrorBox(const std::string& text, QWidget* parent) : QMessageBox(parent) {
    setWindowTitle(BoxTitle());
    setIcon(QMessageBox::Critical);
    // Without this Qt guesses the format, and text that looks like markup would be rendered.
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
}

QString FileErrorBox::BoxTitle() {
    return QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
}

}  // namespace varnok
