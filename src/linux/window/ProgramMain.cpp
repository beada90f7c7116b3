#include "linux/window/ProgramMain.h"

#include <QApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "device/Clock.h"
#include "frontend/MainWindowLook.h"
#include "linux/window/AppTitle.h"
#include "linux/window/FrameExtents.h"
#include "linux/window/MainForm.h"
#include "linux/window/WindowIcons.h"

namespace varnok::qt {

namespace {

// Whether the toolkit will show its windows on X: the X platform is its
// default, and the one named first when one is chosen. (Without a DISPLAY
// the frame request itself asks nothing.)
bool WindowsGoToX() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    return platform == nullptr || *platform == '\0' || std::strncmp(platform, "xcb", 3) == 0;
}

}  // namespace

void SetUpApplication() {
    // The application's title comes from the program file's name. Nothing
    // is set as display name, so window captions stay exactly as the
    // window sets them.
    QApplication::setApplicationName(QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
    QApplication::setWindowIcon(ProgramIcon());
}

int RunLoaderWindow(int argc, char* argv[], PortOps& port) {
    // The window manager is asked for the window's frame first: it works on
    // the answer while the application is made, and the window is centred
    // with its frame without waiting for it. Up to the window's map the
    // program then does no more than an empty window does: the window's
    // parts, and with them the accessibility bridge and its session bus,
    // come at its first paint (ProgramStart). No helper thread runs beside
    // it: on two cores one that read the fonts after the show kept the
    // window manager and the X server from the processor, and both the map
    // and the first paint came later.
    std::unique_ptr<FrameExtentsRequest> frame;
    if (WindowsGoToX())
        frame = std::make_unique<FrameExtentsRequest>(
            KindOfWindow(TfmMain::kFlags, QSize(frontend::kClientWidth, frontend::kClientHeight)));
    QApplication app(argc, argv);
    SetUpApplication();

    SteadyClock clock;
    TfmMain fmMain(port, clock, TfmMain::ProgramStart{std::move(frame)});  // FormCreate runs here
    fmMain.show();  // centred on first show; activation runs discovery
    return app.exec();
}

}  // namespace varnok::qt
