// window_demo: the main window on a fake line, for looking at it on a real
// display (see screenshot.sh). It touches no serial device.
//
//   window_demo [--slow MS] [--instrument PORT] [--ask TEXT] [--file-error TEXT]
//
// --slow MS          every port open takes MS milliseconds, so the scan lasts
//                    32 x MS ms and the waiting state can be seen
// --instrument PORT  an instrument answers the point-to-point probe on PORT
// --ask TEXT         after discovery, asks TEXT ("\n\r" in TEXT breaks lines)
//                    and shows the answer in the status line
// --file-error TEXT  after discovery, shows TEXT in the file error box
// --choose N         after discovery, opens the file dialog N times and shows
//                    each chosen name in the status line
#include <QApplication>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <string>
#include <thread>

#include "FakeLine.h"
#include "linux/window/MainForm.h"
#include "linux/window/ProgramMain.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    varnok::qt::SetUpApplication();

    varnok::test::FakeLine line;
    int slowMs = 0;
    std::string ask, fileError;
    int choose = 0;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        const QString& opt = args[i];
        const QString& value = args[i + 1];
        if (opt == "--slow")
            slowMs = value.toInt();
        else if (opt == "--instrument")
            line.instrumentPort = value.toInt();
        else if (opt == "--ask")
            ask = value.toStdString();
        else if (opt == "--file-error")
            fileError = value.toStdString();
        else if (opt == "--choose")
            choose = value.toInt();
    }
    // A typed "\n\r" stands for the question's line break.
    for (std::size_t at; (at = ask.find("\\n\\r")) != std::string::npos;)
        ask.replace(at, 4, "\n\r");
    if (slowMs > 0)
        line.onOpen = [slowMs](int) {
            std::this_thread::sleep_for(std::chrono::milliseconds(slowMs));
        };

    TfmMain fmMain(line, line);
    fmMain.show();
    if (!ask.empty() || !fileError.empty() || choose > 0) {
        QTimer::singleShot(500, &fmMain, [&] {
            if (!ask.empty()) {
                const varnok::Answer a = fmMain.Ask(ask);
                fmMain.StatusShow(a == varnok::Answer::Yes  ? "Yes"
                                  : a == varnok::Answer::No ? "No"
                                                            : "Closed");
            }
            if (!fileError.empty()) fmMain.ShowFileError(fileError);
            for (int i = 0; i < choose; ++i) {
                std::string path;
                fmMain.StatusShow(fmMain.ChooseFile(path) ? path : "(cancelled)");
            }
        });
    }
    return app.exec();
}
