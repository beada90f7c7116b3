// The file dialog and the file error box.
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>

#include "ModalDriver.h"
#include "WindowFixture.h"

namespace window_test {
namespace {

// Drives the window's modal dialogs from inside: a test first hands a callback to OnNextModal,
// then makes the call that blocks, and the callback acts on the dialog and closes it so that the
// call can return. The order matters, since the test cannot act on the dialog after the blocking
// call has begun. AsFileDialog records a failure and returns null for a dialog of another kind, so
// callers test the pointer before using it.
QFileDialog* AsFileDialog(QWidget* dialog) {
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    EXPECT_NE(fd, nullptr) << "the modal dialog is not the file dialog";
    return fd;
}

class FileDialog : public WindowFixture {
protected:
    // A new fixture is built for each test, so each gets a fresh folder, removed along with it.
    QTemporaryDir dir;
};

TEST_F(FileDialog, TypedMissingNameIsAcceptedAndOfferedNextTime) {
    ASSERT_TRUE(dir.isValid());
    const QString missing = QDir(dir.path()).filePath("нет-такого.tbl");
    ASSERT_FALSE(QFileInfo::exists(missing));

    OnNextModal([&](QWidget* d) {
        QFileDialog* fd = AsFileDialog(d);
        if (fd) {
            EXPECT_TRUE(fd->testOption(QFileDialog::DontUseNativeDialog));
        }
        TypeFileNameAndEnter(d, missing);
        // If the name was refused the dialog would stay open and ChooseFile would not return;
        // closing it turns a hang into a failed check.
        if (d->isVisible()) d->close();
    });
    std::string path;
    ASSERT_TRUE(window->ChooseFile(path));
    EXPECT_EQ(QFile::decodeName(path.c_str()), missing);

    // Opened again: the folder is the file's and its name is filled in.
    QStringList offered;
    QString field;
    OnNextModal([&](QWidget* d) {
        if (QFileDialog* fd = AsFileDialog(d)) {
            offered = fd->selectedFiles();
            // Finds the name field by its object name inside Qt's dialog; if it is not there,
            // field stays empty and the comparison below fails.
            if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) field = edit->text();
        }
        // Sent outside the if, so a dialog of the wrong kind gets the key too.
        QTest::keyClick(KeyTarget(d), Qt::Key_Escape);
    });
    // A value of its own shows that a cancelled dialog leaves the caller's string alone.
    std::string second = "unchanged";
    EXPECT_FALSE(window->ChooseFile(second));
    EXPECT_EQ(second, "unchanged");
    EXPECT_EQ(offered, QStringList{missing});
    EXPECT_EQ(field, QStringLiteral("нет-такого.tbl"));
}

TEST_F(FileDialog, ExistingFileGivesItsFullName) {
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath("table.bin");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(276, '\0'));
    }
    OnNextModal([&](QWidget* d) {
        TypeFileNameAndEnter(d, file);
        if (d->isVisible()) d->close();
    });
    std::string path;
    ASSERT_TRUE(window->ChooseFile(path));
    EXPECT_EQ(QFile::decodeName(path.c_str()), QFileInfo(file).absoluteFilePath());
}

TEST_F(FileDialog, CancelReturnsFalse) {
    OnNextModal([](QWidget* d) { d->close(); });
    std::string path;
    EXPECT_FALSE(window->ChooseFile(path));
}

TEST_F(WindowFixture, FileErrorBoxCarriesTheApplicationTitle) {
    // The checks sit inside the callback, so without this flag the test would pass even if no box
    // appeared.
    bool seen = false;
    OnNextModal([&](QWidget* d) {
        seen = true;
        auto* box = qobject_cast<QMessageBox*>(d);
        if (!box) {
            ADD_FAILURE() << "the modal dialog is not a message box";
            d->close();
            return;
        }
        // The test program's file is window_tests; its first letter stays small.
        EXPECT_EQ(box->windowTitle(), "window_tests");
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->text(), "File not found.");
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->close();
    });
    window->ShowFileError("File not found.");
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace window_test
