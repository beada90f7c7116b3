// Whole loads through the window's own widgets: the click, the file dialog,
// the question box and the error box, on a simulated line with an
// instrument on port 1.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "ModalDriver.h"
#include "QtPrint.h"
#include "StatusColours.h"
#include "linux/window/ConfirmBox.h"
#include "linux/window/MainForm.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"
#include "sim/SimLine.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

// Every test starts with discovery done and the link up. SetUp uses ASSERT for its steps, so a
// test body does not run on a window that never found its instrument.
class WindowLoad : public ::testing::Test {
protected:
    void SetUp() override {
        // A type-7 instrument of version 40 asks before its archived values
        // are rescaled; its scale differs from the file's by one.
        varnok::sim::MeterConfig config;
        config.type = 7;
        config.version = 40;
        config.scale = 1;
        meter = std::make_unique<varnok::sim::FlowMeter>(config);
        // The instrument is attached before the window is shown, because the window's first
        // activation runs the scan that has to find it.
        line.Attach(1, *meter);
        window = std::make_unique<TfmMain>(line, line);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !line.OpenPorts().empty(); }, 5000));
        ASSERT_TRUE(window->btnLoad->isEnabled()) << window->pnMess->text().toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    void TearDown() override {
        // The window is destroyed first, while the line it works on still exists. The override
        // cursor belongs to the whole application and would otherwise carry over into the next
        // test.
        window.reset();
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }

    QString TableFile() {
        QString path = dir.filePath("table.tbl");
        varnok::sim::TableFileRecipe file;
        file.type = 7;
        // The type matches the instrument's, but the scale is 0 against its 1. That difference of
        // one is a factor of ten, the "в 10 раз" that the question box names.
        file.scale = 0;
        varnok::sim::WriteFile(path.toStdString(), varnok::sim::MakeTableFile(file));
        return path;
    }

    // Clicks the button; the file dialog gets name, then the next dialog
    // that opens (if any) gets answer.
    void ClickAndChoose(const QString& name, const std::function<void(QWidget*)>& answer) {
        // The second action is armed before Enter is sent, because the load goes on as soon as the
        // file dialog closes and may open its next box at once. By the time that action's timer
        // can fire, the file dialog is no longer the active modal widget.
        OnNextModal([name, answer](QWidget* fileDialog) {
            if (answer) OnNextModal(answer);
            TypeFileNameAndEnter(fileDialog, name);
        });
        // The callers check the outcome straight after this, so the whole load, with its dialogs,
        // has to run inside the click.
        QTest::mouseClick(window->btnLoad, Qt::LeftButton);
    }

    varnok::sim::SimLine line;
    std::unique_ptr<varnok::sim::FlowMeter> meter;
    std::unique_ptr<TfmMain> window;
    QTemporaryDir dir;
};

// One way to answer the rescale question, with the status text and colour it must lead to, and
// whether the table reaches the instrument.
struct RescaleAnswerCase {
    const char* name;
    std::function<void(QWidget*)> act;
    const char* status;
    QColor colour;
    bool loaded;
};

class RescaleQuestion : public WindowLoad,
                        public ::testing::WithParamInterface<RescaleAnswerCase> {};

TEST_P(RescaleQuestion, AnswerDecidesTheLoad) {
    QString asked;
    ClickAndChoose(TableFile(), [&](QWidget* box) {
        // This is the object name QMessageBox gives its text label. If no such label is found,
        // asked stays empty and the check on the question's text fails.
        if (auto* label = box->findChild<QLabel*>("qt_msgbox_label")) asked = label->text();
        GetParam().act(box);
    });
    EXPECT_TRUE(asked.contains(QStringLiteral("в 10 раз. Продолжить?"))) << asked.toStdString();
    EXPECT_EQ(window->pnMess->text(), QString::fromUtf8(GetParam().status));
    EXPECT_EQ(window->pnMess->palette().color(QPalette::WindowText), GetParam().colour);
    // The meter holds one image after a finished load and none after a refused one, so a refusal
    // must come before anything is stored.
    EXPECT_EQ(meter->Images().size(), GetParam().loaded ? 1u : 0u);
    // The port is released and the button and cursor are restored on both paths, whether the load
    // went through or was stopped.
    EXPECT_FALSE(line.IsAnyPortOpen());
    EXPECT_TRUE(window->btnLoad->isEnabled());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Closing the box counts as going on, while Escape stops the load. A plain QDialog rejects on
// both, so the box has to tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Answers, RescaleQuestion,
    ::testing::Values(
        RescaleAnswerCase{"EnterGoesOn",
                          [](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Return); },
                          "Загрузка завершена", kNavy, true},
        RescaleAnswerCase{"EscapeStops",
                          [](QWidget* d) { QTest::keyClick(KeyTarget(d), Qt::Key_Escape); },
                          "Загрузка таблицы не выполнена", kRed, false},
        RescaleAnswerCase{"CloseGoesOn", [](QWidget* d) { d->close(); }, "Загрузка завершена",
                          kNavy, true}),
    varnok::test::NameByName());

TEST_F(WindowLoad, MissingFileShowsErrorAndKeepsTheLink) {
    // The count is taken after the scan in SetUp, so any later opening of a port would show up as
    // a longer list.
    const std::size_t scans = line.OpenPorts().size();
    const QString statusBefore = window->pnMess->text();
    QString title, text;
    ClickAndChoose(dir.filePath("missing.tbl"), [&](QWidget* box) {
        title = box->windowTitle();
        // text stays empty if the dialog is not a message box, and the comparison below then
        // fails.
        if (auto* mb = qobject_cast<QMessageBox*>(box)) text = mb->text();
        box->close();
    });
    EXPECT_EQ(text, "File not found.");
    EXPECT_EQ(title, "window_tests");
    EXPECT_EQ(window->pnMess->text(), statusBefore);
    // Unlike a finished or refused load, a missing file leaves the port open, and the next click
    // makes use of that link.
    EXPECT_TRUE(line.IsAnyPortOpen());

    // The next click goes straight to the file dialog: no new scan.
    ClickAndChoose(TableFile(),
                   [](QWidget* box) { QTest::keyClick(KeyTarget(box), Qt::Key_Return); });
    // An unchanged count shows that the second load ran over the link already open. Enter answered
    // its rescale question, so it ends with the normal success text.
    EXPECT_EQ(line.OpenPorts().size(), scans);
    EXPECT_EQ(window->pnMess->text(), QStringLiteral("Загрузка завершена"));
}

}  // namespace
}  // namespace varnok::test
