// varnok: the engineer's companion to VarnokLoader on Linux.
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "linux/serial/PortCleanup.h"
#include "linux/tool/RecordSystem.h"
#include "linux/tool/StopSignals.h"
#include "linux/tool/SystemFolders.h"
#include "linux/tool/SystemPorts.h"
#include "tool/Language.h"
#include "tool/ToolMain.h"

int main(int argc, char** argv) {
    using namespace varnok;
    std::setlocale(LC_ALL, "");
    tool::SetLanguage(tool::LanguageFromLocale(std::getenv("LC_ALL"), std::getenv("LC_MESSAGES"),
                                               std::getenv("LANG")));
    // Stopped by a signal, varnok still puts the port back and removes its
    // lock file.
    posix::CleanUpPortsOnSignals();
    SteadyClock clock;
    tool::Environment env(clock, stdout, stderr);
    env.inputIsTerminal = isatty(STDIN_FILENO) == 1;
    env.errIsTerminal = isatty(STDERR_FILENO) == 1;
    env.outIsTerminal = isatty(STDOUT_FILENO) == 1;
    const char* term = std::getenv("TERM");
    env.redrawsInPlace = term == nullptr || std::string(term) != "dumb";
    env.readLine = []() -> std::optional<std::string> {
        std::string line;
        if (!std::getline(std::cin, line)) return std::nullopt;
        return line;
    };
    // The clock keeps no state: every port layer, batch's workers' too,
    // runs on it.
    tool::ProvidePorts(env, clock);
    tool::SystemFolders folders;
    env.folders = &folders;
    env.catchStops = tool::CatchStopSignals;
    tool::ProvideRecords(env);
    return tool::RunTool(std::vector<std::string>(argv + 1, argv + argc), env);
}
