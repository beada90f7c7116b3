#pragma once
#include <QString>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "device/Clock.h"
#include "device/PortOps.h"
#include "device/UserInterface.h"
#include "linux/window/FrameExtents.h"
#include "loading/Loader.h"

class QFrame;
class QLabel;
class QPushButton;
namespace varnok::qt {
class OpenFileDialog;
class ScreenCentring;
}  // namespace varnok::qt

// The program's one window, fmMain: the load button on top and the status
// line under it. Its event handlers hand the work to the loader, which calls
// back through UserInterface for the status line, the button, the cursor and
// the dialogs. Everything runs on the user-interface thread; the handlers
// block while they talk to the instrument.
class TfmMain : public QWidget, public varnok::UserInterface {
    Q_OBJECT
public:
    // port and clock must outlive the window. The program passes the
    // terminal port layer and the steady clock; tests pass a simulated line.
    TfmMain(varnok::PortOps& port, varnok::Clock& clock, QWidget* parent = nullptr);

    // The program's window: the same window, with its parts (the panels,
    // the button and its caption, the dialog) made at its first paint, once
    // the window is on screen, and the window manager asked for its frame
    // before the application was made (`frame`, about a window of kFlags
    // and the window's size; none when not on X). Qt's accessibility
    // bridge, which connects to the session bus and waits for it on the
    // main thread, starts at the first change a widget tells of (the
    // button's caption, or a part being shown); an empty window meets it
    // only after it is on screen, and so does this one. Nor does the window
    // make its parts while the window manager and the X server map it.
    struct ProgramStart {
        std::unique_ptr<varnok::qt::FrameExtentsRequest> frame;
    };
    TfmMain(varnok::PortOps& port, varnok::Clock& clock, ProgramStart start);
    ~TfmMain() override;

    // A sizing border, the window menu, minimize and close; no maximize.
    static constexpr Qt::WindowFlags kFlags =
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
        Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

    // Components, also reachable by their object names.
    // (With ProgramStart they are null until the first paint.)
    QFrame* pnBtn = nullptr;         // top panel, 41 px high, holds btnLoad
    QPushButton* btnLoad = nullptr;  // "ВЫПОЛНИТЬ ЗАГРУЗКУ", covers pnBtn
    QLabel* pnMess = nullptr;        // the status line, fills the rest
    varnok::qt::OpenFileDialog* OpenDialog = nullptr;  // its dialog is made when first shown

    // Event handlers.
    void FormCreate();    // at construction: no port open, version in the caption
    void FormActivate();  // first activation: discovery
    void btnLoadClick();  // the load command
    void FormClose();     // the window closes: release an open port

    // Discovery and the check code step, as the window's own routines.
    void Connection();
    void ComputeCRC(std::uint8_t b, std::uint16_t& crc);

    const varnok::Loader& Core() const { return loader_; }

    // UserInterface.
    void SetStatus(const std::string& text, std::optional<varnok::StatusColour> colour) override;
    void Repaint() override;
    void SetLoadEnabled(bool enabled) override;
    void SetBusyCursor(bool busy) override;
    varnok::Answer Ask(const std::string& text) override;
    bool ChooseFile(std::string& path) override;
    void ShowFileError(const std::string& text) override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // The window itself: flags, caption, icon, colours, size; its frame asked.
    void BuildWindow(std::unique_ptr<varnok::qt::FrameExtentsRequest> frame = nullptr);
    void BuildComponents();  // its parts
    void PlaceComponents();
    void RunPendingActivation();
    void ShowNow();  // what was asked of the display reaches it before port work

    varnok::Loader loader_;
    varnok::qt::ScreenCentring* centring_ = nullptr;  // owned by the window
    bool componentsAtFirstPaint_ = false;
    bool shownBefore_ = false;
    bool activationSeen_ = false;     // FormActivate fires for the first activation only
    bool activationPending_ = false;  // activated, waiting for the window to be on screen
};
