// varnok: the engineer's companion to VarnokLoader on Linux.
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "linux/serial/ComPort.h"
#include "linux/serial/PortCleanup.h"
#include "linux/serial/PortNames.h"
#include "linux/tool/HeldText.h"
#include "linux/tool/PortsCommand.h"
#include "linux/tool/RecordSystem.h"
#include "linux/tool/StopSignals.h"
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
    posix::TermiosPortOps ports;
    SteadyClock clock;
    tool::Environment env(ports, clock, stdout, stderr);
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
    env.deviceName = posix::PortDeviceName;
    env.pendingOutput = [](PortHandle handle) -> std::size_t {
        int queued = 0;
        if (ioctl(static_cast<int>(handle), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
        return static_cast<std::size_t>(queued);
    };
    env.holderOf = [&](int portNo) -> std::optional<tool::HolderFacts> {
        const std::optional<posix::HeldVerdict> v = ports.Refusal(posix::PortDeviceName(portNo));
        if (!v) return std::nullopt;
        return tool::HolderFacts{tool::HeldSummary(*v), v->pid, v->program,
                                 posix::HeldHowKey(v->how), v->lockFile};
    };
    env.accessDenied = [&](int portNo) {
        return ports.AccessDenied(posix::PortDeviceName(portNo));
    };
    env.workerPort = [&clock](int) {
        // Each worker of batch has a port layer of its own; the clock keeps
        // no state.
        auto own = std::make_shared<posix::TermiosPortOps>();
        tool::WorkerPort port;
        port.ports = own.get();
        port.clock = &clock;
        port.holderOf = [p = own.get()](int portNo) -> std::optional<tool::HolderFacts> {
            const std::optional<posix::HeldVerdict> v = p->Refusal(posix::PortDeviceName(portNo));
            if (!v) return std::nullopt;
            return tool::HolderFacts{tool::HeldSummary(*v), v->pid, v->program,
                                     posix::HeldHowKey(v->how), v->lockFile};
        };
        port.accessDenied = [p = own.get()](int portNo) {
            return p->AccessDenied(posix::PortDeviceName(portNo));
        };
        port.owner = std::move(own);
        return port;
    };
    env.catchStops = tool::CatchStopSignals;
    tool::ProvideRecords(env);
    env.portsCommand = [&](const tool::Options& o) { return tool::RunPortsCommand(o, env); };
    return tool::RunTool(std::vector<std::string>(argv + 1, argv + argc), env);
}
