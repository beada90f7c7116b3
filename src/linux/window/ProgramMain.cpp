#include "linux/window/ProgramMain.h"

#include <QApplication>

#include "device/Clock.h"
#include "linux/window/AppTitle.h"
#include "linux/window/FontPreload.h"
#include "linux/window/MainForm.h"
#include "linux/window/SessionBusStart.h"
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
    // Everything up to the window's map is on the main thread's way to the
    // screen: only what the window needs before it is mapped is done first.
    SessionBusStart bus;  // the accessibility bridge connects while the window is made
    QApplication app(argc, argv);
    SetUpApplication();

    SteadyClock clock;
    TfmMain fmMain(port, clock);  // FormCreate runs here
    fmMain.show();                // centred on first show; activation runs discovery
    FontPreload fonts;
    fonts.Start();  // the first paint's fonts, while the window system maps the window
    const int status = app.exec();
    fonts.Wait();  // the helper thread uses the application's font database
    bus.Wait();
    return status;
}

}  // namespace varnok::qt
