// VarnokLoader: loads table and parameter files into flow meters over a
// serial line. The program is its one window; everything happens in the
// window's event handlers.
#include <QApplication>
#include <QIcon>

#include "device/Clock.h"
#include "serial/TermiosPortOps.h"
#include "window/AppTitle.h"
#include "window/MainForm.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The application's title comes from the program file's name. Nothing
    // is set as display name, so window captions stay exactly as the
    // window sets them.
    QApplication::setApplicationName(QString::fromStdString(
        varnok::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/varnokloader.xpm")));

    varnok::TermiosPortOps port;
    varnok::SteadyClock clock;
    TfmMain fmMain(port, clock);  // FormCreate runs here
    fmMain.show();                // centred on first show; activation runs discovery
    return app.exec();
}
