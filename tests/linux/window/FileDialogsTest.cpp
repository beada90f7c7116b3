// The file dialog and the file error box.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeView>
#include <algorithm>

#include "ModalDriver.h"
#include "WindowFixture.h"

namespace window_test {
namespace {

// A failed cast records a non-fatal failure and still hands back null, so callers test the pointer
// before they use it.
QFileDialog* AsFileDialog(QWidget* dialog) {
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    EXPECT_NE(fd, nullptr) << "the modal dialog is not the file dialog";
    return fd;
}

// Each test works in its own temporary folder, which goes away with its files when the fixture is
// destroyed. Row counts and name matches therefore never depend on another test's files.
class FileDialog : public WindowFixture {
protected:
    QTemporaryDir dir;

    // EXPECT is used because ASSERT cannot leave a function that returns a value. The QFile closes
    // on return, so the whole file is on disk before a dialog lists the folder.
    QString WriteFile(const QString& name, int size) {
        QString path = QDir(dir.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
        f.write(QByteArray(size, '\0'));
        return path;
    }
};

TEST_F(FileDialog, IsMadeWhenFirstShownAndKeptForTheNextTime) {
    // This has to be checked before the first ChooseFile call, since that call makes the dialog.
    EXPECT_EQ(window->findChild<QFileDialog*>(), nullptr)
        << "the file dialog was made before it was needed";
    QWidget* first = nullptr;
    // The action is armed before ChooseFile, which blocks until the dialog is closed. It runs
    // inside that call, so the locals it captures by reference are still alive.
    OnNextModal([&](QWidget* d) {
        first = d;
        d->close();
    });
    std::string path;
    EXPECT_FALSE(window->ChooseFile(path));
    auto* made = window->findChild<QFileDialog*>(QStringLiteral("OpenDialog"));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(first, made);

    QWidget* second = nullptr;
    OnNextModal([&](QWidget* d) {
        second = d;
        d->close();
    });
    EXPECT_FALSE(window->ChooseFile(path));
    // The same pointer the second time shows that closing the dialog only hid it and that the
    // window went on owning it.
    EXPECT_EQ(second, made);
}

// The dialog is opened twice: choosing table.tbl the first time makes the second opening start in
// the temporary folder, where the columns can be measured against known rows.
TEST_F(FileDialog, ShowsNameSizeAndDateWhole) {
    ASSERT_TRUE(dir.isValid());
    const QString table = WriteFile("table.tbl", 276);
    WriteFile("table-broken.tbl", 276);
    WriteFile("params-broken.par", 50);
    // The long name is there to make the name column need more room than the short ones would.
    WriteFile("table-for-meter-9012-version-41.tbl", 276);
    OnNextModal([&](QWidget* d) { TypeFileNameAndEnter(d, table); });
    std::string path;
    ASSERT_TRUE(window->ChooseFile(path));

    // Opened again in the folder of the chosen file.
    OnNextModal([&](QWidget* d) {
        auto* view = d->findChild<QTreeView*>(QStringLiteral("treeView"));
        auto* sidebar = d->findChild<QListView*>(QStringLiteral("sidebar"));
        if (!view || !sidebar) {
            ADD_FAILURE() << "the dialog has no detail view or side bar";
            d->close();
            return;
        }
        // Qt's file system model fills in the folder in the background, so the rows are waited for
        // with the event loop running. Four rows are the three .tbl files and the one .par file,
        // so both kinds have to pass the dialog's filter.
        const bool listed =
            QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) == 4; }, 5000);
        EXPECT_TRUE(listed) << "the folder's four files were not listed";
        QTest::qWait(50);  // the view lays the new rows out
        // The numbers are the columns of Qt's file system model. Column 2, the file type, is left
        // out, so it may be hidden or cut.
        const struct {
            int column;
            const char* what;
        } columns[] = {{0, "name"}, {1, "size"}, {3, "date"}};
        // What each column needs for the rows listed (public in the base).
        const QAbstractItemView* rows = view;
        for (const auto& c : columns) {
            EXPECT_FALSE(view->isColumnHidden(c.column)) << c.what;
            EXPECT_GE(view->header()->sectionSize(c.column), rows->sizeHintForColumn(c.column))
                << "the " << c.what << " column cuts what it shows";
        }
        EXPECT_GE(sidebar->viewport()->width(), sidebar->sizeHintForColumn(0))
            << "the side bar cuts its places";
        const QSize screen = d->screen()->availableGeometry().size();
        // The limit is the larger of the screen and 1024 x 768. On an 800 x 600 screen the dialog
        // may still be 1024 wide, while on a screen 1920 wide it may take up to 1920.
        EXPECT_LE(d->frameGeometry().width(), std::max(screen.width(), 1024));
        EXPECT_LE(d->frameGeometry().height(), std::max(screen.height(), 768));
        d->close();
    });
    EXPECT_FALSE(window->ChooseFile(path));
}

// Typed letter by letter, a name lets the dialog's completion offer the
// matching files in a popup list; after Enter none of it may stay open.
TEST_F(FileDialog, TypedNameLeavesNoCompletionPopupOpen) {
    ASSERT_TRUE(dir.isValid());
    WriteFile("table.tbl", 276);
    // Both names begin with "table", so the part typed first matches two files and gives the
    // completer something to list.
    const QString broken = WriteFile("table-broken.tbl", 276);
    OnNextModal([&](QWidget* d) {
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) {
            ADD_FAILURE() << "no file name field";
            d->close();
            return;
        }
        edit->setFocus();
        QTest::keyClicks(edit, dir.path() + "/table");
        QTest::qWait(200);  // completion works from the folder's listing
        QTest::keyClicks(edit, "-broken.tbl");
        QTest::keyClick(edit, Qt::Key_Return);
        // If Enter went only to the completion list, the dialog would still be open and ChooseFile
        // would never return. Closing it turns that case into a failed ASSERT_TRUE below instead
        // of a hang.
        if (d->isVisible()) d->close();
    });
    std::string path;
    ASSERT_TRUE(window->ChooseFile(path));
    EXPECT_EQ(QFile::decodeName(path.c_str()), broken);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The search goes through all descendants, so it reaches the completer inside the dialog,
    // which is itself a child of the window.
    for (QCompleter* completer : window->findChildren<QCompleter*>())
        EXPECT_FALSE(completer->popup()->isVisible()) << "a completion list stays open";
    // Hidden top-level widgets are allowed, because the file dialog is kept for the next opening.
    // Only the main window may be visible.
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_TRUE(top == window.get() || !top->isVisible())
            << top->metaObject()->className() << " " << top->objectName().toStdString()
            << " stays on the screen";
}

TEST_F(FileDialog, TypedMissingNameIsAcceptedAndOfferedNextTime) {
    ASSERT_TRUE(dir.isValid());
    // A Cyrillic name also tests the encoding: the path comes back as a byte string and must
    // decode to the same QString.
    const QString missing = QDir(dir.path()).filePath("нет-такого.tbl");
    ASSERT_FALSE(QFileInfo::exists(missing));

    OnNextModal([&](QWidget* d) {
        QFileDialog* fd = AsFileDialog(d);
        if (fd) {
            // The tests find the name field by its object name, which exists only in Qt's own
            // dialog and not in a native one.
            EXPECT_TRUE(fd->testOption(QFileDialog::DontUseNativeDialog));
        }
        TypeFileNameAndEnter(d, missing);
        if (d->isVisible()) d->close();
    });
    std::string path;
    ASSERT_TRUE(window->ChooseFile(path));
    EXPECT_EQ(QFile::decodeName(path.c_str()), missing);

    // Opened again: the folder is the file's and its name is filled in.
    QStringList offered;
    QString field;
    QString selected;
    OnNextModal([&](QWidget* d) {
        if (QFileDialog* fd = AsFileDialog(d)) {
            offered = fd->selectedFiles();
            if (auto* edit = fd->findChild<QLineEdit*>("fileNameEdit")) {
                field = edit->text();
                // Selected, so that typing replaces it.
                selected = edit->selectedText();
            }
        }
        // The key goes to the widget that has the focus, as a real key press would, and has to
        // reach the dialog from there.
        QTest::keyClick(KeyTarget(d), Qt::Key_Escape);
    });
    // The preset text shows that a cancelled choice leaves the caller's string alone; an empty
    // string could not be told from one that was cleared.
    std::string second = "unchanged";
    EXPECT_FALSE(window->ChooseFile(second));
    EXPECT_EQ(second, "unchanged");
    // The dialog reports the full path of the offered file, while the field below shows only its
    // name within the folder.
    EXPECT_EQ(offered, QStringList{missing});
    EXPECT_EQ(field, QStringLiteral("нет-такого.tbl"));
    EXPECT_EQ(selected, field);
}

TEST_F(FileDialog, ExistingFileGivesItsFullName) {
    ASSERT_TRUE(dir.isValid());
    const QString file = QDir(dir.path()).filePath("table.bin");
    {
        // The inner block closes the file, so its 276 bytes are written out before the dialog
        // looks at it.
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
    // ChooseFile must give the absolute path, whatever form the name was typed in.
    EXPECT_EQ(QFile::decodeName(path.c_str()), QFileInfo(file).absoluteFilePath());
}

TEST_F(FileDialog, CancelReturnsFalse) {
    OnNextModal([](QWidget* d) { d->close(); });
    std::string path;
    EXPECT_FALSE(window->ChooseFile(path));
}

TEST_F(WindowFixture, FileErrorBoxCarriesTheApplicationTitle) {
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
        // buttons() also counts buttons added outside the standard set, so this check and the next
        // together prove that Ok is the only one.
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        box->close();
    });
    window->ShowFileError("File not found.");
    // If ShowFileError returned without opening a box, no event loop would run the armed action
    // and its checks would be skipped silently. This flag catches that.
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace window_test
