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

#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "serial/MappedPortOps.h"
#include "sim/SampleFiles.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Picks the given file at once and notes when the load reports completion.
class TimingUi : public varnok::UserInterface {
public:
    std::string file;
    std::string text;
    Clock::time_point doneAt{};

    void SetStatus(const std::string& t, std::optional<varnok::StatusColour>) override {
        text = t;
        if (t == varnok::kTextDone) doneAt = Clock::now();
    }
    void Repaint() override {}
    void SetLoadEnabled(bool) override {}
    void SetBusyCursor(bool) override {}
    varnok::Answer Ask(const std::string&) override { return varnok::Answer::Yes; }
    bool ChooseFile(std::string& path) override {
        path = file;
        return true;
    }
    void ShowFileError(const std::string& t) override { text = t; }
};

struct Case {
    const char* name;
    std::vector<std::string> simOptions;
    std::vector<std::uint8_t> file;
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool Run(const Case& c, int rounds) {
    varnok::test::TempDir dir;
    const std::string path = dir.File("load.bin");
    varnok::sim::WriteFile(path, c.file);

    varnok::test::SimProcess meter(FLOWMETER_SIM, c.simOptions);
    varnok::MappedPortOps port;
    port.Map(1, meter.Path());
    varnok::SteadyClock steady;
    TimingUi ui;
    ui.file = path;
    varnok::Loader loader(port, ui, steady);

    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        loader.Connection();  // as at start-up: the click finds the link connected
        if (!loader.Link().Connected) {
            std::fprintf(stderr, "%s: no instrument found (%s)\n", c.name, ui.text.c_str());
            return false;
        }
        ui.doneAt = {};
        const auto clicked = Clock::now();
        loader.btnLoadClick();
        if (ui.doneAt == Clock::time_point{}) {
            std::fprintf(stderr, "%s: load did not complete: %s\n", c.name, ui.text.c_str());
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(ui.doneAt - clicked).count());
    }
    constexpr double kFloorMs = 100.0;  // two pauses of more than 50 ms
    const double median = Median(ms);
    std::printf(
        "%-26s median %7.2f ms  floor %6.1f ms  over floor %6.2f ms  (target <= 10 ms: %s)  min "
        "%.2f  max %.2f\n",
        c.name, median, kFloorMs, median - kFloorMs, median - kFloorMs <= 10.0 ? "met" : "MISSED",
        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    varnok::sim::ParamFileRecipe network;
    network.interface = 1;  // the network interface stays: no question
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
