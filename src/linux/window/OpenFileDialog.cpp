#include "linux/window/OpenFileDialog.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <algorithm>

namespace varnok::qt {

namespace {

// Large enough for the side bar, and for the name, size and date of a file
// side by side in the detail view; small enough for a 1024 x 768 screen.
constexpr int kDialogWidth = 820;
constexpr int kDialogHeight = 480;

// Columns of the file dialog's detail view.
constexpr int kSizeColumn = 1;
constexpr int kDateColumn = 3;

// Room around a cell's text: the view's margins, the sort arrow in the
// header.
constexpr int kCellPadding = 28;
// Room beside the side bar's widest place.
constexpr int kSideBarPadding = 8;

}  // namespace

OpenFileDialog::OpenFileDialog(QWidget* owner) : QObject(owner), owner_(owner) {}

QFileDialog* OpenFileDialog::Make() {
    auto* dialog = new QFileDialog(owner_);
    dialog->setObjectName(QStringLiteral("OpenDialog"));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setViewMode(QFileDialog::Detail);
    dialog->resize(kDialogWidth, kDialogHeight);
    dialog->installEventFilter(this);
    return dialog;
}

bool OpenFileDialog::Choose(QString& path) {
    if (!dialog_) dialog_ = Make();
    if (!chosen_.isEmpty()) dialog_->selectFile(chosen_);
    const int result = dialog_->exec();
    EndCompletion();
    if (result != QDialog::Accepted) return false;
    const QStringList files = dialog_->selectedFiles();
    if (files.isEmpty()) return false;
    chosen_ = QFileInfo(files.first()).absoluteFilePath();
    path = chosen_;
    return true;
}

bool OpenFileDialog::eventFilter(QObject* watched, QEvent* e) {
    if (watched == dialog_ && e->type() == QEvent::Show) {
        FitSideBarAndColumns();
        // The name goes into the field while the dialog opens; select it
        // once the dialog has settled.
        QTimer::singleShot(0, this, &OpenFileDialog::SelectFileName);
    }
    return QObject::eventFilter(watched, e);
}

void OpenFileDialog::SelectFileName() {
    if (auto* edit = dialog_->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->selectAll();
}

void OpenFileDialog::FitSideBarAndColumns() {
    // The side bar shows its places whole, also where Qt brings back a
    // narrower one from its saved dialog state.
    auto* splitter = dialog_->findChild<QSplitter*>(QStringLiteral("splitter"));
    auto* sidebar = dialog_->findChild<QListView*>(QStringLiteral("sidebar"));
    if (splitter && sidebar && splitter->count() == 2) {
        QList<int> sizes = splitter->sizes();
        const int need =
            sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() + kSideBarPadding;
        if (sizes[0] < need) {
            sizes[1] = std::max(0, sizes[1] - (need - sizes[0]));
            sizes[0] = need;
            splitter->setSizes(sizes);
        }
    }
    // Files are told apart by size, so the size column shows it whole, and
    // so does the date column; the name column keeps the rest.
    auto* view = dialog_->findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view) return;
    const QFontMetrics metrics(view->font());
    const QString size = QLocale().formattedDataSize(1023, 2, QLocale::DataSizeTraditionalFormat);
    const QString date = QLocale::system().toString(
        QDateTime(QDate(2026, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
    QHeaderView* header = view->header();
    header->resizeSection(kSizeColumn, std::max(header->sectionSize(kSizeColumn),
                                                metrics.horizontalAdvance(size) + kCellPadding));
    header->resizeSection(kDateColumn, std::max(header->sectionSize(kDateColumn),
                                                metrics.horizontalAdvance(date) + kCellPadding));
}

void OpenFileDialog::EndCompletion() {
    // Qt's file dialog can leave its name completion's popup on the screen
    // after a typed name and Enter; it would then take the next click.
    for (QCompleter* completer : dialog_->findChildren<QCompleter*>()) {
        if (QAbstractItemView* popup = completer->popup(); popup && popup->isVisible())
            popup->hide();
    }
    for (int left = 8; left > 0; --left) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
}

}  // namespace varnok::qt
