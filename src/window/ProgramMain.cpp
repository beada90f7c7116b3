#include "window/ProgramMain.h"

#include <QApplication>
#include <QIcon>

#include "device/Clock.h"
#include "window/AppTitle.h"
#include "window/MainForm.h"

namespace varnok {

int RunLoaderWindow(int argc, char* argv[], PortOps& port) {
    QApplication app(argc, argv);
    // The application's title comes from the program file's name. Nothing
    // is set as display name, so window captions stay exactly as the
    // window sets them.
    QApplication::setApplicationName(QString::fromStdString(
        ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varnokloader.png")));

    SteadyClock clock;
    TfmMain fmMain(port, clock);  // FormCreate runs here
    fmMain.show();                // centred on first show; activation runs discovery
    return app.exec();
}

}  // namespace varnok
