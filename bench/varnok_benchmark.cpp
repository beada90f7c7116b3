// Times varnok: inspect of 1000 files and ports without --probe, each as the
// user runs the program, and a load through varnok's commands beside the
// window's own load (both with their discovery, over flowmeter-sim on a
// pseudo-terminal with the real terminal routines).
//
//   build/bench/varnok_benchmark [rounds]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadTiming.h"
#include "ProgramTiming.h"
#include "linux/serial/MappedPortOps.h"
#include "linux/serial/PortNames.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "support/FixedPortLayer.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"
#include "tool/ToolMain.h"

namespace {

using varnok::bench::Clock;
using varnok::bench::Median;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the program; the time in ms, or -1 when it could not run or took
// its command line as wrong.
double TimeProgram(const std::vector<std::string>& args) {
    int status = 0;
    const double ms = varnok::bench::TimeProgram(args, status);
    return status == 2 ? -1 : ms;
}

bool TimeInspect(int rounds) {
    varnok::test::TempDir dir;
    std::vector<std::string> args{VARNOK, "inspect", "--json"};
    for (int i = 0; i < 1000; ++i) {
        const std::string path = dir.File("file" + std::to_string(i));
        varnok::sim::WriteFile(path,
                               i % 2 ? varnok::sim::MakeTableFile() : varnok::sim::MakeParamFile());
        args.push_back(path);
    }
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double t = TimeProgram(args);
        if (t < 0) return false;
        ms.push_back(t);
    }
    varnok::bench::PrintTimings("inspect, 1000 files", ms, 1000);
    return true;
}

bool TimePorts(int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const double t = TimeProgram({VARNOK, "ports"});
        if (t < 0) return false;
        ms.push_back(t);
    }
    varnok::bench::PrintTimings("ports, without --probe", ms, 100);
    return true;
}

// A table load with its discovery: the window's (a click with no
// instrument connected) and varnok load's, alternately.
bool TimeLoad(int rounds) {
    varnok::test::TempDir dir;
    const std::string path = dir.File("table.tbl");
    varnok::sim::WriteFile(path, varnok::sim::MakeTableFile());
    varnok::test::SimProcess meter(FLOWMETER_SIM,
                                   {"--type", "7", "--version", "41", "--serial", "39303132"});
    varnok::posix::MappedPortOps port;
    port.SetLockFolders({dir.Path().string()});
    port.Map(1, meter.Path());
    varnok::SteadyClock steady;
    varnok::bench::TimingUi ui;
    ui.file = path;
    varnok::Loader window(port, ui, steady);

    std::FILE* sink = std::fopen("/dev/null", "w");
    varnok::tool::Environment env(steady, sink, sink);
    varnok::test::UseFixedPorts(env, port, steady, varnok::posix::PortDeviceName);

    std::vector<double> windowMs;
    std::vector<double> toolMs;
    bool ok = true;
    for (int i = 0; i < rounds && ok; ++i) {
        ui.doneAt = {};
        const auto clicked = Clock::now();
        window.Load();
        ok = ui.doneAt != Clock::time_point{};
        windowMs.push_back(std::chrono::duration<double, std::milli>(ui.doneAt - clicked).count());
        const auto started = Clock::now();
        ok = ok && varnok::tool::RunTool({"load", path, "--port", "1"}, env) == 0;
        toolMs.push_back(MsSince(started));
    }
    std::fclose(sink);
    if (!ok) {
        std::fprintf(stderr, "load: a load did not complete (%s)\n", ui.text.c_str());
        return false;
    }
    constexpr double kFloorMs = 100.0;  // the load's two pauses of more than 50 ms
    const double w = Median(windowMs);
    const double t = Median(toolMs);
    // The difference itself is not printed: its sign would change the
    // line's shape from run to run.
    std::printf(
        "%-28s median %8.2f ms  window %.2f ms  floor %.1f ms  (target <= window + 2 ms: %s)\n",
        "load, table with discovery", t, w, kFloorMs, t - w <= 2.0 ? "met" : "MISSED");
    std::fflush(stdout);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    std::printf("varnok, %d runs each\n", rounds);
    bool ok = TimeInspect(rounds);
    ok = TimePorts(rounds) && ok;
    ok = TimeLoad(rounds) && ok;
    return ok ? 0 : 1;
}
