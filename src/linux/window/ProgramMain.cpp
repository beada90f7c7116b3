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
    FontPreload fonts;
    QApplication app(argc, argv);
    fonts.FillFontDatabase();
    SetUpApplication();

    SteadyClock clock;
    TfmMain fmMain(port, clock);  // FormCreate runs here
    fmMain.show();                // centred on first show; activation runs discovery
    const int status = app.exec();
    fonts.Wait();  // the helper thread uses the application's font database
    return status;
}

}  // namespace varnok::qt
