// flowmeter-sim: a simulated flow meter (or a bench of them) on
// pseudo-terminals or serial devices, for trying VarnokLoader without an
// instrument.
#include <csignal>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "sim/FlowMeter.h"
#include "sim/LineServer.h"
#include "sim/SimOptions.h"

namespace {

// Written from a signal handler, so its type is one that a handler may store to. It is never set
// back to 0, and ServeLines gets it as its stop flag.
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

    // From here on SIGINT and SIGTERM only set g_stop instead of ending the process, so a signal
    // during the opening below still lets main return and run its destructors.
    InstallStopHandlers();
    const std::vector<SimLineOptions> lines = options.Lines();
    std::vector<std::unique_ptr<FlowMeter>> meters;
    // Declared after meters and so destroyed before them: each server is built on a reference to
    // its FlowMeter, which stays at one address while the vectors grow.
    std::vector<std::unique_ptr<LineServer>> servers;
    std::vector<LineServer*> serving;
    try {
        for (const SimLineOptions& line : lines) {
            meters.push_back(std::make_unique<FlowMeter>(line.meter));
            servers.push_back(std::make_unique<LineServer>(
                *meters.back(),
                LineServer::Options{line.device, line.link, line.logPath, line.imagesPath,
                                    line.once, line.finalDelayMs, line.paceBaud}));
            servers.back()->Open();
            serving.push_back(servers.back().get());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flowmeter-sim: %s\n", e.what());
        return 1;
    }
    // Printed once every line is open, in the order of the options. The flush matters when stdout
    // is a pipe, which would otherwise hold the paths back while ServeLines runs.
    for (const LineServer* server : serving) std::printf("%s\n", server->Path().c_str());
    std::fflush(stdout);
    return ServeLines(serving, g_stop);
}
