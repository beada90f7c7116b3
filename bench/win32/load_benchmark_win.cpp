// The Windows edition's load benchmark: times whole loads, from the click to
// "Загрузка завершена", through the Win32 port layer against flowmeter-sim on
// the COM ports that run_load_benchmark.sh maps, and sets the median beside
// the floor of the load's two 50 ms pauses (as bench/load_benchmark does on
// Linux).
//
//   load_benchmark_win.exe [rounds]     (COM1 to COM4: the four meters below)
#include <windows.h>
// After the system headers, whose COM macro "interface" would rename the
// load-file recipe's field of that name.
#include <mmsystem.h>
#undef interface

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "../LoadTiming.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "win32/serial/ComPort.h"

namespace {

// Port 1 of the scan is the given COM port; no other port exists, so each
// discovery finds the meter at once.
class OnePortOps : public varnok::win32::Win32PortOps {
public:
    explicit OnePortOps(int com) : com_(com) {}
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, varnok::PortResult& result,
                  varnok::PortHandle& handle) override {
        if (portNo != 1) {
            result = varnok::port_result::NoSuchPort;
            handle = varnok::InvalidPortHandle;
            return;
        }
        Win32PortOps::OpenPort(com_, baud, byteSize, stopBits, parity, result, handle);
    }

private:
    int com_;
};

struct Case {
    const char* name;
    int com;
    std::vector<std::uint8_t> file;
};

bool Run(const Case& c, int rounds) {
    const std::string path = "load-com" + std::to_string(c.com) + ".bin";
    varnok::sim::WriteFile(path, c.file);

    OnePortOps port(c.com);
    varnok::SteadyClock steady;
    varnok::bench::TimingUi ui;
    ui.file = path;
    varnok::Loader loader(port, ui, steady);

    const bool ok = varnok::bench::TimeLoads(c.name, loader, ui, rounds);
    std::filesystem::remove(path);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    timeBeginPeriod(1);  // as VarnokLoader.exe does: 1 ms sleeps for the pauses
    varnok::sim::ParamFileRecipe network;
    network.interfaceByte = 1;  // the network interface stays: no question
    // The meters run_load_benchmark.sh puts behind COM1 to COM4.
    const Case cases[] = {
        {"table, 276 bytes", 1, varnok::sim::MakeTableFile()},
        {"table, 260 bytes", 2, varnok::sim::MakeTableFile({.type = 1})},
        {"parameters, point-to-point", 3, varnok::sim::MakeParamFile()},
        {"parameters, network", 4, varnok::sim::MakeParamFile(network)},
    };
    std::printf("Windows edition under this system, %d loads each, click to \"%s\"\n", rounds,
                varnok::kTextDone);
    bool ok = true;
    for (const Case& c : cases) ok = Run(c, rounds) && ok;
    return ok ? 0 : 1;
}
