// flowmeter-sim: one simulated flow meter on a pseudo-terminal or serial
// device, for trying VarnokLoader without an instrument.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "sim/FlowMeter.h"
#include "sim/LineServer.h"
#include "sim/SimOptions.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void OnStopSignal(int) { g_stop = 1; }

void InstallStopHandlers() {
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: poll returns at once with EINTR
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace varnok::sim;
    SimOptions options;
    try {
        options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flowmeter-sim: %s\nTry 'flowmeter-sim --help'.\n", e.what());
        return 2;
    }
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }

    InstallStopHandlers();
    FlowMeter meter(options.meter);
    LineServer server(
        meter, {options.device, options.link, options.logPath, options.once, options.finalDelayMs});
    try {
        server.Open();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flowmeter-sim: %s\n", e.what());
        return 1;
    }
    std::printf("%s\n", server.Path().c_str());
    std::fflush(stdout);
    return server.Run(g_stop);
}
