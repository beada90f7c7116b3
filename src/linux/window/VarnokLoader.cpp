// VarnokLoader: loads table and parameter files into flow meters over a
// serial line. The program is its one window; everything happens in the
// window's event handlers.
#include "linux/serial/ComPort.h"
#include "linux/serial/PortCleanup.h"
#include "linux/window/ProgramMain.h"

int main(int argc, char* argv[]) {
    // Stopped by a signal, the program still puts the port back as it found
    // it and removes its lock file.
    varnok::posix::CleanUpPortsOnSignals();
    varnok::posix::TermiosPortOps port;
    return varnok::qt::RunLoaderWindow(argc, argv, port);
}
