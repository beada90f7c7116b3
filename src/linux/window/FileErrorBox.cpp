#include "linux/window/FileErrorBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "linux/window/AppTitle.h"

namespace varnok::qt {

FileErrorBox::FileErrorBox(const std::string& text, QWidget* parent) : QMessageBox(parent) {
    setWindowTitle(BoxTitle());
    setIcon(QMessageBox::Critical);
    setTextFormat(Qt::PlainText);
    setText(QString::fromStdString(text));
    setStandardButtons(QMessageBox::Ok);
    setDefaultButton(QMessageBox::Ok);
    setEscapeButton(QMessageBox::Ok);
    // A plain OK button, like the rest of the program's boxes.
    button(QMessageBox::Ok)->setIcon(QIcon());
    WidenForTitle();
}

void FileErrorBox::WidenForTitle() {
    // The box sizes itself to its text only, and the window system cuts a
    // caption that does not fit. Title bars use a bolder, often larger face
    // than the dialog, and carry an icon and three buttons beside the text.
    constexpr int kTitleBarExtras = 130;
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int width =
        QFontMetrics(titleFont).horizontalAdvance(windowTitle()) * 5 / 4 + kTitleBarExtras;
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QString FileErrorBox::BoxTitle() {
    return QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString()));
}

}  // namespace varnok::qt
