#include "linux/window/ProgramMain.h"

#include <QApplication>

#include "device/Clock.h"
#include "linux/window/AppTitle.h"
#include "linux/window/FontPreload.h"
#include "linux/window/MainForm.h"
#include "linux/window/WindowIcons.h"

namespace varnok::qt {

void SetUpApplication() {
    // The application's title comes from the program file's name. Nothing
    // is set as display name, so window captions stay exactly as the
    // window sets them.
    QApplication::setApplicationName(QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
    QApplication::setWindowIcon(ProgramIcon());
}

int RunLoaderWindow(int argc, char* argv[], PortOps& port) {
    // Up to the window's map the program does no more than an empty window
    // does: the window's parts, and with them the accessibility bridge and
    // its session bus, come after the map (ComponentsAtFirstShow), and the
    // fonts are read beside it afterwards. (On a busy machine a helper
    // thread started earlier slows the start itself.)
    QApplication app(argc, argv);
    SetUpApplication();

    SteadyClock clock;
    TfmMain fmMain(port, clock, TfmMain::ComponentsAtFirstShow{});  // FormCreate runs here
    fmMain.show();  // centred on first show; activation runs discovery
    FontPreload fonts;
    fonts.Start();  // the first paint's fonts, while the window system exposes the window
    const int status = app.exec();
    fonts.Wait();  // the helper thread uses the application's font database
    return status;
}

}  // namespace varnok::qt
