/*
 * Reports the state of the machine's serial ports in two groups. The system's list is read once;
 * then COM1 to COM16 are each tried by opening them, whether listed or not, and given the adapter
 * details of a listed port with the same number. Listed ports outside that range are never opened;
 * they are reported as not scanned, with hints on how to reach or renumber them.
 */
#include "win32/tool/PortSurvey.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/Format.h"
#include "tool/HolderReport.h"
#include "tool/Language.h"
#include "tool/PortReport.h"
#include "win32/serial/PortNames.h"
#include "win32/tool/ComPortList.h"

namespace varnok::tool {

namespace {

// RenumberSteps and the summaries below rely on this range; its texts spell out COM1 to COM16 and
// must change with this number.
constexpr int kLastScanned = 16;

const char* RenumberSteps() {
    return Tr(
        "the window scans only COM1 to COM16: in Device Manager open Ports (COM & LPT), "
        "the adapter's Properties, Port Settings, Advanced, and choose a COM Port Number "
        "from 1 to 16 (a number marked \"in use\" whose device is gone may be taken); then "
        "unplug the adapter and plug it in again",
        "программа с окном просматривает только COM1 - COM16: в диспетчере устройств "
        "откройте «Порты (COM и LPT)», свойства адаптера, «Параметры порта», "
        "«Дополнительно» и выберите номер COM-порта от 1 до 16 (номер с пометкой «используется», "
        "устройство которого отключено, можно занять); затем отключите адаптер и подключите "
        "снова");
}

// Opens the port to learn whether another program holds it, and closes it
// at once; no byte is sent.
void CheckOpen(PortReport& r) {
    const std::string device = win32::PortDeviceName(r.number);
    // The share mode of 0 asks for sole use, so the open fails while another program holds the
    // port. For the same reason the handle is closed at once: until then it would keep others out.
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        r.state = PortState::Usable;
        r.summary = Tr("present and free to use", "есть и свободен");
        return;
    }
    // Taken before any other call can change it; the cases below depend on it.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        r.state = PortState::Missing;
        r.summary = Tr("missing", "нет устройства");
    } else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        // Windows names no holder; the open was refused.
        r.state = PortState::Held;
        // The holder is left at its defaults, and the summary is made from that same entry, so it
        // has to be added first.
        r.holders.push_back(PortHolder{});
        r.summary = HolderText(r.holders.back());
        r.hints.push_back(Tr("close the program that uses the port (a terminal, another loader)",
                             "закройте программу, которая использует порт (терминал, другой "
                             "загрузчик)"));
    } else {
        r.state = PortState::NotUsable;
        r.summary =
            Format(Tr("cannot be opened (system error %lu)", "не открывается (ошибка системы %lu)"),
                   static_cast<unsigned long>(error));
    }
}

AdapterIdentity IdentityOf(const win32::ListedPort& p) {
    AdapterIdentity a;
    a.friendlyName = p.friendlyName;
    a.hardwareId = p.hardwareIds;
    a.kernelDevice = p.kernelDevice;
    return a;
}

}  // namespace

PortsFindings SurveyPorts() {
    const std::vector<win32::ListedPort> listed = win32::ListSystemPorts();
    PortsFindings findings;
    for (int n = 1; n <= kLastScanned; ++n) {
        PortReport r;
        r.number = n;
        r.name = "COM" + std::to_string(n);
        for (const win32::ListedPort& p : listed) {
            // With no match the adapter keeps its defaults; if several entries had the number, the
            // last would win.
            if (p.number == n) r.adapter = IdentityOf(p);
        }
        // Needs r.number set, since the device name is built from it. The report is copied into
        // the findings only after this has filled in state and summary.
        CheckOpen(r);
        findings.scanned.push_back(r);
    }
    for (const win32::ListedPort& p : listed) {
        // COM3 was handled above and is skipped; COM20 goes on, and so does a name of another
        // form, whose number is 0. Such reports are known by name, and r.number is not set.
        if (p.number >= 1 && p.number <= kLastScanned) continue;
        PortReport r;
        r.name = p.name;
        r.adapter = IdentityOf(p);
        r.state = PortState::NotScanned;
        r.summary = Tr("a serial port the window never scans",
                       "последовательный порт, который программа с окном не просматривает");
        r.hints.push_back(
            Format(Tr("varnok reaches it with --port %s", "varnok обращается к нему с --port %s"),
                   p.name.c_str()));
        r.hints.push_back(RenumberSteps());
        findings.unscanned.push_back(r);
    }
    findings.nameWidth = 6;
    return findings;
}

}  // namespace varnok::tool
