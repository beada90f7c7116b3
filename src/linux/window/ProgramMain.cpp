#include "linux/window/ProgramMain.h"

#include <QApplication>

#include "device/Clock.h"
#include "linux/window/AppTitle.h"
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
    // its session bus, come after the map (ComponentsAtFirstShow). No helper
    // thread runs beside it: on two cores one that read the fonts after the
    // show kept the window manager and the X server from the processor, and
    // both the map and the first paint came later.
    QApplication app(argc, argv);
    SetUpApplication();

    SteadyClock clock;
    TfmMain fmMain(port, clock, TfmMain::ComponentsAtFirstShow{});  // FormCreate runs here
    fmMain.show();  // centred on first show; activation runs discovery
    return app.exec();
}

}  // namespace varnok::qt
