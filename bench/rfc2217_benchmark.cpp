// Times a table load through a network serial port, ser2net on loopback in
// front of flowmeter-sim, beside the same load on a pseudo-terminal, rounds
// taken alternately; prints each median and their ratio against the target
// (within 1.05 times the local load).
//
//   build/bench/rfc2217_benchmark [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "LoadTiming.h"
#include "linux/network/PosixSockets.h"
#include "linux/serial/MappedPortOps.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "network/Rfc2217PortOps.h"
#include "sim/SampleFiles.h"
#include "support/Ser2netServer.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using varnok::bench::Clock;

// All three meters start with these same options, so the series differ in the way to the meter and
// not in the meter.
const std::vector<std::string> kTableMeter{"--type", "7",        "--version",
                                           "41",     "--serial", "39303132"};

// One load after its discovery, in ms from the click to completion; -1 when
// either failed.
double TimeOneLoad(varnok::Loader& loader, varnok::bench::TimingUi& ui, const char* name) {
    // The discovery runs before the clock starts, so its cost stays out of the result. One call
    // makes one load, which lets main take the three loaders in turn.
    loader.Connection();
    if (!loader.Link().Connected) {
        std::fprintf(stderr, "%s: no instrument found (%s)\n", name, ui.text.c_str());
        return -1;
    }
    // Clearing the mark keeps the completion of an earlier round from counting for this one. If it
    // is still clear after Load, the load never reported completion.
    ui.doneAt = {};
    const auto clicked = Clock::now();
    loader.Load();
    if (ui.doneAt == Clock::time_point{}) {
        std::fprintf(stderr, "%s: load did not complete: %s\n", name, ui.text.c_str());
        return -1;
    }
    return std::chrono::duration<double, std::milli>(ui.doneAt - clicked).count();
}

// The series must not be empty, since the smallest and largest elements are dereferenced. main
// ensures this with at least one round and by returning at the first failure.
void PrintLine(const char* name, const std::vector<double>& ms) {
    std::printf("%-24s median %8.2f ms  min %.2f  max %.2f\n", name, varnok::bench::Median(ms),
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0 and is raised to 1 round.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const std::string ser2net = varnok::test::Ser2netProgram();
    if (ser2net.empty()) {
        std::fprintf(stderr, "rfc2217_benchmark: SKIP: ser2net is not installed\n");
        // A status of its own lets a caller tell a skipped run from a failed one, which returns 1.
        return 77;
    }
    varnok::test::TempDir dir;
    const std::string path = dir.File("load.bin");
    varnok::sim::WriteFile(path, varnok::sim::MakeTableFile());
    varnok::SteadyClock steady;

    varnok::test::SimProcess localMeter(FLOWMETER_SIM, kTableMeter);
    varnok::posix::MappedPortOps localPort;
    localPort.SetLockFolders({dir.Path().string()});
    // Each port layer maps its meter to port 1, here by device path and below by network address,
    // so the three loaders do the same work above the port.
    localPort.Map(1, localMeter.Path());
    varnok::bench::TimingUi localUi;
    localUi.file = path;
    // The loader is declared after the port, window and clock it is given, so it is destroyed
    // before them.
    varnok::Loader localLoader(localPort, localUi, steady);

    // ser2net as installed, and with its wait for more bytes from the line
    // switched off (chardelay: false), each in front of a meter of its own.
    varnok::test::SimProcess servedMeter(FLOWMETER_SIM, kTableMeter);
    varnok::test::SimProcess promptMeter(FLOWMETER_SIM, kTableMeter);
    varnok::test::Ser2netServer server(ser2net, servedMeter.Path(), dir.Path() / "default", true);
    varnok::test::Ser2netServer prompt(ser2net, promptMeter.Path(), dir.Path() / "prompt", false);
    varnok::posix::PosixSockets sockets;
    varnok::network::Rfc2217PortOps netPort(sockets, steady);
    netPort.Map(1, server.Address());
    varnok::bench::TimingUi netUi;
    netUi.file = path;
    varnok::Loader netLoader(netPort, netUi, steady);
    varnok::network::Rfc2217PortOps promptPort(sockets, steady);
    promptPort.Map(1, prompt.Address());
    varnok::bench::TimingUi promptUi;
    promptUi.file = path;
    varnok::Loader promptLoader(promptPort, promptUi, steady);

    std::vector<double> local;
    std::vector<double> network;
    std::vector<double> prompted;
    for (int i = 0; i < rounds; ++i) {
        // All three loads run before the results are looked at, so one failing round can report
        // more than one broken path.
        const double l = TimeOneLoad(localLoader, localUi, "pseudo-terminal");
        const double n = TimeOneLoad(netLoader, netUi, "ser2net");
        const double p = TimeOneLoad(promptLoader, promptUi, "ser2net, chardelay off");
        if (l < 0 || n < 0 || p < 0) {
            // TimeOneLoad has already named the load that failed; this adds what the two network
            // ports say about opening. The run ends here without medians, so the series always
            // have equal lengths when they are printed.
            std::fprintf(stderr, "%s%s\n", netPort.OpenError(1).c_str(),
                         promptPort.OpenError(1).c_str());
            return 1;
        }
        local.push_back(l);
        network.push_back(n);
        prompted.push_back(p);
    }
    std::printf("%d table loads (276 bytes) each, alternately, click to \"%s\"\n", rounds,
                varnok::kTextDone);
    PrintLine("pseudo-terminal", local);
    PrintLine("ser2net, as installed", network);
    PrintLine("ser2net, chardelay off", prompted);
    // The pairs hold pointers, so the series are not copied. std::pair turns both captions into
    // const char*, which gives the two elements the one type the list needs despite captions of
    // different length.
    for (const auto& [name, ms] : {std::pair{"as installed / local", &network},
                                   std::pair{"chardelay off / local", &prompted}}) {
        // This divides median by median, not round by round: 115.0 ms against 110.0 ms gives 1.045
        // and is met, 116.0 ms gives 1.055 and is missed.
        const double ratio = varnok::bench::Median(*ms) / varnok::bench::Median(local);
        std::printf("%-24s ratio  %8.3f     (target <= 1.05: %s)\n", name, ratio,
                    ratio <= 1.05 ? "met" : "MISSED");
    }
    // A missed target does not change the exit status; it shows in the printed lines only.
    return 0;
}
