// VarnokLoader: loads table and parameter files into flow meters over a
// serial line. The program is its one window; everything happens in the
// window's event handlers.
#include "linux/serial/ComPort.h"
#include "linux/window/ProgramMain.h"

int main(int argc, char* argv[]) {
    varnok::posix::TermiosPortOps port;
    return varnok::qt::RunLoaderWindow(argc, argv, port);
}
