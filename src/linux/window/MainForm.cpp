#include "linux/window/MainForm.h"

#include <QCloseEvent>
#include <QCursor>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "device/Crc.h"
#include "frontend/MainWindowLook.h"
#include "linux/window/ConfirmBox.h"
#include "linux/window/FileErrorBox.h"
#include "linux/window/FrameExtents.h"
#include "linux/window/OpenFileDialog.h"
#include "linux/window/ScreenCentring.h"
#include "linux/window/WindowFonts.h"
#include "linux/window/WindowIcons.h"

namespace {

using varnok::frontend::kButtonPanelHeight;
using varnok::frontend::kClientHeight;
using varnok::frontend::kClientWidth;
using varnok::qt::ButtonFont;
using varnok::qt::StatusFont;

QColor ToQColor(varnok::frontend::Rgb c) { return QColor(c.red, c.green, c.blue); }

const QColor kNavy = ToQColor(varnok::frontend::kNavy);
const QColor kRed = ToQColor(varnok::frontend::kRed);
const QColor kPurple = ToQColor(varnok::frontend::kPurple);

QColor ToQColor(varnok::StatusColour c) { return c == varnok::StatusColour::Red ? kRed : kNavy; }

void SetTextColour(QWidget* w, QPalette::ColorRole role, const QColor& colour) {
    QPalette pal = w->palette();
    pal.setColor(role, colour);
    w->setPalette(pal);
}

}  // namespace

TfmMain::TfmMain(varnok::PortOps& port, varnok::Clock& clock, QWidget* parent)
    : QWidget(parent), loader_(port, *this, clock) {
    BuildWindow();
    BuildComponents();
    FormCreate();
}

TfmMain::TfmMain(varnok::PortOps& port, varnok::Clock& clock, ProgramStart start)
    : QWidget(nullptr), loader_(port, *this, clock), componentsAtFirstPaint_(true) {
    BuildWindow(std::move(start.frame));
    FormCreate();
}

TfmMain::~TfmMain() = default;

void TfmMain::BuildWindow(std::unique_ptr<varnok::qt::FrameExtentsRequest> frame) {
    setObjectName(QStringLiteral("fmMain"));
    setWindowFlags(kFlags);
    resize(kClientWidth, kClientHeight);
    // The window manager is asked for its frame as soon as the window has
    // its kind and size (unless it was asked before), so that it answers
    // while the rest of the window is built and the first show need not
    // wait for it (or not for long).
    centring_ = new varnok::qt::ScreenCentring(this);
    centring_->Ask(std::move(frame));
    setWindowTitle(QString::fromUtf8(varnok::frontend::kCaption));
    setWindowIcon(varnok::qt::PlugIcon());
    // Background in the button-face colour. The colour is copied rather than
    // the background role changed: children take their text role from the
    // background role, and the status line must keep drawing in WindowText.
    QPalette face = palette();
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        face.setColor(group, QPalette::Window, face.color(group, QPalette::Button));
    face.setColor(QPalette::WindowText, kNavy);
    setPalette(face);
    setAutoFillBackground(true);
    setFont(StatusFont());
}

void TfmMain::BuildComponents() {
    pnBtn = new QFrame(this);
    pnBtn->setObjectName(QStringLiteral("pnBtn"));
    pnBtn->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnBtn->setLineWidth(1);

    btnLoad = new QPushButton(QString::fromUtf8(varnok::frontend::kLoadCaption), pnBtn);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setFont(ButtonFont());
    // Purple while enabled; the disabled caption keeps the style's grey.
    QPalette pal = btnLoad->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, kPurple);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, kPurple);
    btnLoad->setPalette(pal);
    btnLoad->setEnabled(true);
    connect(btnLoad, &QPushButton::clicked, this, &TfmMain::btnLoadClick);

    pnMess = new QLabel(this);
    pnMess->setObjectName(QStringLiteral("pnMess"));
    pnMess->setFrameStyle(QFrame::Panel | QFrame::Raised);
    pnMess->setLineWidth(1);
    pnMess->setAlignment(Qt::AlignCenter);
    pnMess->setWordWrap(false);
    pnMess->setTextFormat(Qt::PlainText);
    pnMess->setFont(StatusFont());
    SetTextColour(pnMess, QPalette::WindowText, kNavy);

    // The file dialog itself is made when it is first needed: the first
    // paint does not wait for it.
    OpenDialog = new varnok::qt::OpenFileDialog(this);

    PlaceComponents();
}

void TfmMain::PlaceComponents() {
    if (!pnBtn) return;  // not made yet
    // The button panel spans the top, the status line takes the rest; the
    // button covers its panel at every width.
    const int w = width();
    pnBtn->setGeometry(0, 0, w, kButtonPanelHeight);
    btnLoad->setGeometry(0, 0, w, kButtonPanelHeight);
    pnMess->setGeometry(0, kButtonPanelHeight, w, std::max(0, height() - kButtonPanelHeight));
}

void TfmMain::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    PlaceComponents();
}

void TfmMain::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    if (shownBefore_) return;
    shownBefore_ = true;
    centring_->Shown();
    if (QWindow* w = windowHandle()) w->installEventFilter(this);
}

// ---- events -----------------------------------------------------------

void TfmMain::FormCreate() {
    // The loader's link starts with no port open; only the caption is left.
    setWindowTitle(windowTitle() + QString::fromUtf8(varnok::frontend::kVersionSuffix));
}

void TfmMain::FormActivate() { Connection(); }

void TfmMain::btnLoadClick() {
    try {
        loader_.Load();
    } catch (const std::exception& ex) {
        // The default error handler: whatever escapes the load command is
        // reported in the error box, and the window waits for the next click.
        ShowFileError(ex.what());
    }
}

void TfmMain::FormClose() { loader_.ReleasePort(); }

void TfmMain::closeEvent(QCloseEvent* e) {
    FormClose();
    e->accept();
}

bool TfmMain::event(QEvent* e) {
    // Discovery belongs to the first activation only; later activations
    // (closed dialogs, another program and back, restore) do nothing.
    const bool firstActivation = e->type() == QEvent::WindowActivate && !activationSeen_;
    if (firstActivation) {
        activationSeen_ = true;
        activationPending_ = true;
    }
    const bool handled = QWidget::event(e);
    if (firstActivation) RunPendingActivation();
    return handled;
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e) {
    // The program's window makes its parts at its first paint, before it
    // is painted: the paint shows them all.
    if (componentsAtFirstPaint_ && !pnBtn && watched == windowHandle() &&
        e->type() == QEvent::Expose) {
        BuildComponents();
        pnBtn->show();
        pnMess->show();
        // A window activated before its parts were there gives the keyboard
        // focus to the button, as an activation does.
        if (isActiveWindow() && !focusWidget()) btnLoad->setFocus(Qt::ActiveWindowFocusReason);
    }
    // Some window systems activate a window before it is exposed. Discovery
    // must paint its first status before it blocks, so it waits until the
    // window is on screen and its first paint is done.
    if (activationPending_ && watched == windowHandle() && e->type() == QEvent::Expose)
        QTimer::singleShot(0, this, &TfmMain::RunPendingActivation);
    return QWidget::eventFilter(watched, e);
}

void TfmMain::RunPendingActivation() {
    if (!activationPending_) return;
    QWindow* w = windowHandle();
    if (!w || !w->isExposed()) return;
    activationPending_ = false;
    FormActivate();
}

// ---- routines ---------------------------------------------------------

void TfmMain::Connection() { loader_.Connection(); }

void TfmMain::ComputeCRC(std::uint8_t b, std::uint16_t& crc) { varnok::ComputeCRC(b, crc); }

// ---- UserInterface ----------------------------------------------------

void TfmMain::SetStatus(const std::string& text, std::optional<varnok::StatusColour> colour) {
    // The colour belongs to the status line's font and stays until the next
    // message that sets one.
    if (colour) SetTextColour(pnMess, QPalette::WindowText, ToQColor(*colour));
    pnMess->setText(QString::fromStdString(text));
}

void TfmMain::Repaint() {
    // Paint now: the handler that asks for it does not return to the event
    // loop until its port work is over.
    repaint();
    ShowNow();
}

void TfmMain::ShowNow() {
    // The toolkit buffers what it asks of the display server and sends it
    // when the event loop next runs; a handler that goes back to blocking
    // port work would leave the new status or cursor waiting in that buffer
    // until the work is over. Send it all now, and wait until the server has
    // taken it.
    QGuiApplication::sync();
}

void TfmMain::SetLoadEnabled(bool enabled) { btnLoad->setEnabled(enabled); }

void TfmMain::SetBusyCursor(bool busy) {
    // One application-wide setting, never a stack: the arrow comes back
    // after any number of hourglass settings.
    if (busy) {
        if (QGuiApplication::overrideCursor())
            QGuiApplication::changeOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        while (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
    }
    ShowNow();
}

varnok::Answer TfmMain::Ask(const std::string& text) {
    varnok::qt::ConfirmBox box(text, this);
    return box.AskUser();
}

bool TfmMain::ChooseFile(std::string& path) {
    QString chosen;
    if (!OpenDialog->Choose(chosen)) return false;
    path = QFile::encodeName(chosen).toStdString();
    return true;
}

void TfmMain::ShowFileError(const std::string& text) {
    varnok::qt::FileErrorBox box(text, this);
    box.exec();
}
