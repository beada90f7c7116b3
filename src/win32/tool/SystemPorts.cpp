#include "win32/tool/SystemPorts.h"

#include <windows.h>

#include "tool/Language.h"
#include "tool/NetworkPorts.h"
#include "win32/network/WinSockets.h"
#include "win32/serial/ComPort.h"
#include "win32/serial/PortNames.h"
#include "win32/tool/ComPortList.h"
#include "win32/tool/PortSurvey.h"

namespace varnok::tool {

namespace {

// The highest COM number the system gives a port.
constexpr int kLastComNumber = 255;

// The COM ports by number: COM1 to COM16 as the window scans them, or the
// one port given (every other number missing).
class ComPorts final : public win32::Win32PortOps {
public:
    explicit ComPorts(const std::optional<PortTarget>& only) : only_(only) {}
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        if (only_ ? portNo != only_->portNo : !IsScannedPortNo(portNo)) {
            result = port_result::NoSuchPort;
            handle = InvalidPortHandle;
            return;
        }
        const std::string device = only_ ? "\\\\.\\" + only_->name : win32::PortDeviceName(portNo);
        OpenDevice(device, baud, byteSize, stopBits, parity, result, handle);
    }

private:
    std::optional<PortTarget> only_;
};

class ComLayer final : public PortLayer {
public:
    ComLayer(const std::optional<PortTarget>& only, Clock& clock)
        : only_(only), ports_(only), clock_(clock) {}
    PortOps& Ops() override { return ports_; }
    Clock& Time() override { return clock_; }
    std::string NameOf(int portNo) const override {
        if (only_ && only_->portNo == portNo) return only_->name;
        return "COM" + std::to_string(portNo);
    }
    // A refused port stays "held": CreateFile refuses a COM port that
    // another program has open with ERROR_ACCESS_DENIED, the same error as
    // a port this user may not open, and names no holder.
    std::size_t PendingOutput(PortHandle handle) override {
        DWORD errors = 0;
        COMSTAT stat{};
        if (!ClearCommError(reinterpret_cast<HANDLE>(handle), &errors, &stat)) return 0;
        return stat.cbOutQue;
    }

private:
    std::optional<PortTarget> only_;
    ComPorts ports_;
    Clock& clock_;
};

// COMn, in any case, for any number the system allows.
std::optional<PortTarget> PortNamed(const std::string& given, std::string& error) {
    if (IsNetworkPortName(given)) return NetworkPortNamed(given, error);
    const int n = win32::ComNumber(given);
    if (n < 1 || n > kLastComNumber) {
        error =
            Tr("not a port: give a number from 1 to 16, COM1 to COM255 or "
               "rfc2217://HOST:PORT",
               "не порт: укажите номер от 1 до 16, COM1 - COM255 или rfc2217://УЗЕЛ:ПОРТ");
        return std::nullopt;
    }
    return PortTarget{IsScannedPortNo(n) ? n : 0, "COM" + std::to_string(n)};
}

std::vector<PortTarget> EveryPort() {
    std::vector<PortTarget> ports;
    for (const win32::ListedPort& p : win32::ListSystemPorts()) {
        if (p.number < 1 || p.number > kLastComNumber) continue;
        ports.push_back(
            {IsScannedPortNo(p.number) ? p.number : 0, "COM" + std::to_string(p.number)});
    }
    return ports;
}

}  // namespace

void ProvidePorts(Environment& env, Clock& clock) {
    // Winsock is started once, for every network port layer.
    static win32::WinSockets sockets;
    env.openPorts = [&clock](const std::optional<PortTarget>& only) -> std::unique_ptr<PortLayer> {
        if (only && IsNetworkPortName(only->name)) return NetworkPortLayer(*only, sockets, clock);
        return std::make_unique<ComLayer>(only, clock);
    };
    env.portNamed = PortNamed;
    env.everyPort = EveryPort;
    env.surveyPorts = SurveyPorts;
}

}  // namespace varnok::tool
