#include "linux/tool/SystemPorts.h"

#include <sys/ioctl.h>

#include "linux/network/PosixSockets.h"
#include "linux/serial/MappedPortOps.h"
#include "linux/serial/PortNames.h"
#include "linux/tool/HeldText.h"
#include "linux/tool/PortSurvey.h"
#include "linux/tool/SerialPorts.h"
#include "tool/Language.h"
#include "tool/NetworkPorts.h"

namespace varnok::tool {

namespace {

// A port layer on terminal devices: the window's sixteen names, or one port.
class TerminalLayer final : public PortLayer {
public:
    TerminalLayer(const std::optional<PortTarget>& only, Clock& clock) : clock_(clock) {
        if (only) {
            ports_.Map(only->portNo, only->name);
        } else {
            for (int n = kFirstPortNo; n <= kLastPortNo; ++n) {
                ports_.Map(n, posix::PortDeviceName(n));
            }
        }
    }
    PortOps& Ops() override { return ports_; }
    Clock& Time() override { return clock_; }
    std::string NameOf(int portNo) const override {
        const std::string path = ports_.PathOf(portNo);
        return path.empty() ? posix::PortDeviceName(portNo) : path;
    }
    std::optional<PortHolder> HolderOf(int portNo) override {
        const std::optional<posix::HeldVerdict> v = ports_.Refusal(NameOf(portNo));
        if (!v) return std::nullopt;
        return v->holder;
    }
    bool AccessDenied(int portNo) override { return ports_.AccessDenied(NameOf(portNo)); }
    std::size_t PendingOutput(PortHandle handle) override {
        int queued = 0;
        if (ioctl(static_cast<int>(handle), TIOCOUTQ, &queued) != 0 || queued < 0) return 0;
        return static_cast<std::size_t>(queued);
    }

private:
    posix::MappedPortOps ports_;
    Clock& clock_;
};

// A port given by name: an absolute device path (a link such as
// /dev/serial/by-id/... included), judged when it is opened exactly as the
// window's names are. One of the window's own device names is that number.
std::optional<PortTarget> PortNamed(const std::string& given, std::string& error) {
    if (IsNetworkPortName(given)) return NetworkPortNamed(given, error);
    if (given.empty() || given.front() != '/') {
        error =
            Tr("not a port: give a number from 1 to 16, a device's absolute path or "
               "rfc2217://HOST:PORT",
               "не порт: укажите номер от 1 до 16, полный путь к устройству или "
               "rfc2217://УЗЕЛ:ПОРТ");
        return std::nullopt;
    }
    return PortTarget{posix::PortNumberOf(given), given};
}

// Every serial port present but the console: the window's numbers as such,
// the others by their device paths.
std::vector<PortTarget> EveryPort() {
    std::vector<PortTarget> ports;
    std::string unused;
    for (const std::string& path : SerialPortsPresent("/sys/class/tty", "/dev")) {
        ports.push_back(*PortNamed(path, unused));
    }
    return ports;
}

}  // namespace

void ProvidePorts(Environment& env, Clock& clock) {
    // The socket calls keep no state: every network port layer shares them.
    static posix::PosixSockets sockets;
    env.openPorts = [&clock](const std::optional<PortTarget>& only) -> std::unique_ptr<PortLayer> {
        if (only && IsNetworkPortName(only->name)) return NetworkPortLayer(*only, sockets, clock);
        return std::make_unique<TerminalLayer>(only, clock);
    };
    env.portNamed = PortNamed;
    env.everyPort = EveryPort;
    env.surveyPorts = SurveyPorts;
}

}  // namespace varnok::tool
