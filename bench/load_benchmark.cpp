// Times whole loads, from the click to "Загрузка завершена", against
// flowmeter-sim on a pseudo-terminal with the real terminal routines, and
// sets the median beside the floor of the load's two 50 ms pauses.
//
//   build/bench/load_benchmark [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadTiming.h"
#include "linux/serial/MappedPortOps.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> simOptions;
    std::vector<std::uint8_t> file;
};

bool Run(const Case& c, int rounds) {
    varnok::test::TempDir dir;
    const std::string path = dir.File("load.bin");
    varnok::sim::WriteFile(path, c.file);

    varnok::test::SimProcess meter(FLOWMETER_SIM, c.simOptions);
    varnok::posix::MappedPortOps port;
    port.SetLockFolders({dir.Path().string()});
    port.Map(1, meter.Path());
    varnok::SteadyClock steady;
    varnok::bench::TimingUi ui;
    ui.file = path;
    varnok::Loader loader(port, ui, steady);

    return varnok::bench::TimeLoads(c.name, loader, ui, rounds);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    varnok::sim::ParamFileRecipe network;
    network.interfaceByte = 1;  // the network interface stays: no question
    const Case cases[] = {
        {"table, 276 bytes",
         {"--type", "7", "--version", "41", "--serial", "39303132"},
         varnok::sim::MakeTableFile()},
        {"table, 260 bytes",
         {"--type", "1", "--version", "70", "--serial", "39303132"},
         varnok::sim::MakeTableFile({.type = 1})},
        {"parameters, point-to-point",
         {"--type", "5", "--version", "35", "--serial", "36323137"},
         varnok::sim::MakeParamFile()},
        {"parameters, network",
         {"--type", "5", "--version", "35", "--serial", "36323137", "--protocol", "net"},
         varnok::sim::MakeParamFile(network)},
    };
    std::printf("%d loads each, click to \"%s\"\n", rounds, varnok::kTextDone);
    bool ok = true;
    for (const Case& c : cases) ok = Run(c, rounds) && ok;
    return ok ? 0 : 1;
}
