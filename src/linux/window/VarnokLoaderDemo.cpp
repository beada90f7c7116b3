// VarnokLoaderDemo: the VarnokLoader window for trying the program without
// an instrument. Port number 1 leads to the terminal named on the command
// line (flowmeter-sim's, see run.sh --demo); every other port number is
// missing, so no serial port of the machine is touched.
//
//   VarnokLoaderDemo TERMINAL
#include <cstdio>
#include <string>

#include "linux/serial/MappedPortOps.h"
#include "linux/window/ProgramMain.h"

int main(int argc, char* argv[]) {
    if (argc < 2 || argv[1][0] != '/') {
        std::fprintf(stderr,
                     "Usage: VarnokLoaderDemo TERMINAL\n"
                     "  TERMINAL: the path flowmeter-sim printed (started by ./run.sh --demo)\n");
        return 2;
    }
    varnok::posix::MappedPortOps port;
    port.Map(1, argv[1]);
    return varnok::qt::RunLoaderWindow(argc, argv, port);
}
