/*
 * Surveys the serial ports and prints the result as text or as one line of JSON. RunPortsCommand
 * reads the system's port list once, has CheckOpen try COM1 to COM16 whether listed or not, and
 * adds the listed ports outside that range without opening them. Each port becomes a PortReport,
 * which ReportText or ReportJson renders. The exit status depends only on whether a scanned port
 * is usable; with the probe option, the usable ones are probed after the report is written.
 */
#include "win32/tool/PortsCommand.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tool/Json.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "win32/serial/PortNames.h"
#include "win32/tool/ComPortList.h"

namespace varnok::tool {

namespace {

constexpr int kLastScanned = 16;

// What was found for one port. listed points into the vector that RunPortsCommand holds, so that
// vector must outlive the reports and stay unchanged while they exist; null means the system lists
// no such port.
struct PortReport {
    int number = 0;
    std::string name;
    std::string state;  // usable, missing, held, not_usable
    std::string summary;
    const win32::ListedPort* listed = nullptr;
    std::vector<std::string> hints;
};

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
    // Share mode 0 asks for the port exclusively, so success means nothing else had it open at
    // that moment.
    HANDLE h = CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        r.state = "usable";
        r.summary = Tr("present and free to use", "есть и свободен");
        return;
    }
    // Read before any other call, since building the texts below could replace the thread's last
    // error.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
        r.state = "missing";
        r.summary = Tr("missing", "нет устройства");
    } else if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
        // Windows answers ERROR_ACCESS_DENIED for a COM port that is already open, so that error
        // counts as held just like a sharing violation.
        r.state = "held";
        r.summary = Tr("held by another program", "занят другой программой");
        r.hints.push_back(Tr("close the program that uses the port (a terminal, another loader)",
                             "закройте программу, которая использует порт (терминал, другой "
                             "загрузчик)"));
    } else {
        r.state = "not_usable";
        char text[160];
        std::snprintf(
            text, sizeof text,
            Tr("cannot be opened (system error %lu)", "не открывается (ошибка системы %lu)"),
            static_cast<unsigned long>(error));
        r.summary = text;
    }
}

// Joins the parts that are not empty, adding a comma only when something precedes: with no
// friendly name, hardware ID "A" and kernel device "B" give "A, B". With all three empty the
// result is empty, and ReportText then leaves the line out.
std::string ListedText(const win32::ListedPort& p) {
    std::string out;
    if (!p.friendlyName.empty()) out += p.friendlyName;
    if (!p.hardwareIds.empty()) out += (out.empty() ? "" : ", ") + p.hardwareIds;
    if (!p.kernelDevice.empty()) out += (out.empty() ? "" : ", ") + p.kernelDevice;
    return out;
}

// Gives one heading line, then an indented line for the system's listing and one for each hint.
// The padding keeps the columns level: number 3 without a device starts "port  3  COM3   missing"
// in English.
std::string ReportText(const PortReport& r) {
    char head[256];
    if (r.number >= 1 && r.number <= kLastScanned) {
        std::snprintf(head, sizeof head, Tr("port %2d  %-6s %s\n", "порт %2d  %-6s %s\n"), r.number,
                      r.name.c_str(), r.summary.c_str());
    } else {
        std::snprintf(head, sizeof head,
                      Tr("not scanned  %-6s %s\n", "не просматривается  %-6s %s\n"), r.name.c_str(),
                      r.summary.c_str());
    }
    std::string out = head;
    if (r.listed && !ListedText(*r.listed).empty())
        out += "           " + ListedText(*r.listed) + "\n";
    for (const std::string& h : r.hints) out += "           -> " + h + "\n";
    return out;
}

// Gives one JSON object. state is a fixed word that a script can compare, while summary and hints
// follow the chosen language. A port outside 1 to 16 has "port":null and is known by its device
// name, so COM20 gives "port":null,"device":"COM20". The three listing fields are absent, not
// empty, when the system does not list the port.
std::string ReportJson(const PortReport& r) {
    std::string out = "{\"port\":" +
                      (r.number >= 1 && r.number <= kLastScanned ? std::to_string(r.number)
                                                                 : std::string("null")) +
                      ",\"device\":" + JsonString(r.name) + ",\"state\":" + JsonString(r.state) +
                      ",\"summary\":" + JsonString(r.summary);
    if (r.listed) {
        out += ",\"friendly_name\":" + JsonString(r.listed->friendlyName) +
               ",\"hardware_id\":" + JsonString(r.listed->hardwareIds) +
               ",\"kernel_device\":" + JsonString(r.listed->kernelDevice);
    }
    out += ",\"hints\":[";
    for (std::size_t i = 0; i < r.hints.size(); ++i) out += (i ? "," : "") + JsonString(r.hints[i]);
    return out + "]}";
}

}  // namespace

int RunPortsCommand(const Options& o, Environment& env) {
    const std::vector<win32::ListedPort> listed = win32::ListSystemPorts();
    std::vector<PortReport> reports;
    bool anyUsable = false;
    for (int n = 1; n <= kLastScanned; ++n) {
        PortReport r;
        r.number = n;
        r.name = "COM" + std::to_string(n);
        for (const win32::ListedPort& p : listed) {
            // Takes the address of the element itself, which is why the loop variable must stay a
            // reference. If two entries had the same number, the later one would be kept.
            if (p.number == n) r.listed = &p;
        }
        CheckOpen(r);
        anyUsable = anyUsable || r.state == "usable";
        reports.push_back(r);
    }
    std::vector<PortReport> unscanned;
    for (const win32::ListedPort& p : listed) {
        // Numbers below 1 are kept here too, not only those above 16, so a listed port is reported
        // in exactly one of the two groups.
        if (p.number >= 1 && p.number <= kLastScanned) continue;
        PortReport r;
        r.number = p.number;
        r.name = p.name;
        r.listed = &p;
        r.state = "not_scanned";
        r.summary = Tr("a serial port the window never scans",
                       "последовательный порт, который программа с окном не просматривает");
        r.hints.push_back(RenumberSteps());
        unscanned.push_back(r);
    }
    // Ports outside the scanned range do not count: a machine whose only port is COM20 ends with
    // NoInstrument.
    const int status = anyUsable ? exit_status::Done : exit_status::NoInstrument;
    if (o.json) {
        std::string json =
            "{\"command\":\"ports\",\"exit_status\":" + std::to_string(status) + ",\"ports\":[";
        for (std::size_t i = 0; i < reports.size(); ++i)
            json += (i ? "," : "") + ReportJson(reports[i]);
        json += "],\"unscanned\":[";
        for (std::size_t i = 0; i < unscanned.size(); ++i) {
            json += (i ? "," : "") + ReportJson(unscanned[i]);
        }
        std::fprintf(env.out, "%s]}\n", json.c_str());
    } else {
        for (const PortReport& r : reports) std::fputs(ReportText(r).c_str(), env.out);
        for (const PortReport& r : unscanned) std::fputs(ReportText(r).c_str(), env.out);
        if (!anyUsable) {
            std::fputs(Tr("No scanned port is free to use.\n",
                          "Ни один просматриваемый порт не свободен.\n"),
                       env.out);
        }
    }
    if (o.probe) {
        // In JSON mode the probe's text goes to the error stream, so that the output stream holds
        // nothing but the JSON line.
        std::FILE* human = o.json ? env.err : env.out;
        for (const PortReport& r : reports) {
            if (r.state != "usable") continue;
            // Works on a copy, so the caller's options stay as they are. The port number is set
            // for each usable port in turn, and the probe's result does not alter the status
            // settled above.
            Options one = o;
            one.command = "probe";
            one.probe = false;
            one.json = false;
            one.port = r.number;
            std::fprintf(human, "\n");
            ProbeCommand(one, env);
        }
    }
    std::fflush(env.out);
    return status;
}

}  // namespace varnok::tool
