/*
 * Surveys the scanned port numbers, prints one report for each as text or JSON, and on request
 * probes those that are free. RunPortsCommand looks for brltty and ModemManager first, then has
 * Examine fill a PortReport per number, while UnscannedAdapters does the same for adapters on
 * higher names. The state string ties the steps together: the exit status and the probing both
 * follow from "usable". All reports are gathered before any output, since the exit status depends
 * on them and is itself part of the JSON.
 */
#include "linux/tool/PortsCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "linux/serial/ConsoleGuard.h"
#include "linux/serial/LockFiles.h"
#include "linux/serial/PortNames.h"
#include "linux/serial/PortVerdict.h"
#include "linux/tool/GroupAccess.h"
#include "linux/tool/HeldText.h"
#include "linux/tool/Processes.h"
#include "linux/tool/SystemFiles.h"
#include "linux/tool/TakerRules.h"
#include "linux/tool/UsbAdapter.h"
#include "tool/Json.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"

namespace varnok::tool {

namespace {

constexpr const char* kSysClassTty = "/sys/class/tty";
const std::vector<std::string> kRuleFolders{"/etc/udev/rules.d", "/run/udev/rules.d",
                                            "/lib/udev/rules.d", "/usr/lib/udev/rules.d"};

// Goes through snprintf, so strings must be passed as c_str() and not as std::string. The result
// holds at most 1023 bytes; longer text is cut there.
std::string Format(const char* format, auto... values) {
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

// One port as the survey found it. state is the fixed key for programs and summary its wording for
// people, so code that changes one must change the other. A usable port can carry hints too; they
// do not mean that it is blocked.
struct PortReport {
    int portNo = 0;  // 0 for an adapter on a name the window does not scan
    std::string device;
    std::string
        state;  // usable, missing, console, no_hardware, no_permission, held, not_a_terminal
    std::string summary;
    std::vector<std::string> hints;
    std::optional<UsbAdapter> usb;
    std::vector<ProcessRef> holders;
    // Set only when a lock file is what holds the port; 0 means no known PID and becomes null in
    // the JSON.
    int lockPid = 0;
    std::string heldHow;   // held: how (lock_file, proc_locks, open, flock, unsafe_lock_name)
    std::string lockFile;  // held by a lock file or an unsafe lock name: its path
};

bool NoHardwareBehind(const std::string& name) {
    // The 8250 driver lists every built-in port name it reserves; a name
    // with no chip behind it has the port type 0 (unknown).
    if (name.compare(0, 4, "ttyS") != 0) return false;
    // The value is compared as text, which works because ReadSmallFile has taken off the trailing
    // newline. If the type cannot be read the answer is false, and Examine goes on to judge the
    // port by its other checks.
    const std::optional<std::string> type =
        ReadSmallFile(std::string(kSysClassTty) + "/" + name + "/type");
    return type && *type == "0";
}

// Turns a failed access check into the step that would help. Whether the group has access at all
// is tested first, since joining it would otherwise gain nothing; next comes the user whom the
// group database already lists but whose session lacks the group; the rest are told how to join.
void ExplainPermission(PortReport& r, const struct stat& st) {
    const GroupAccess a = CheckGroupAccess(st.st_gid, st.st_mode);
    r.state = "no_permission";
    // Only the permission bits are shown, in octal: a character device with st_mode 020660 gives
    // 660.
    r.summary = Format(Tr("present, but you may not open it (owner group %s, mode %03o)",
                          "есть, но у вас нет права открыть его (группа %s, права %03o)"),
                       a.groupName.c_str(), static_cast<unsigned>(st.st_mode & 0777));
    if (!a.groupMayUse) {
        r.hints.push_back(Format(Tr("the group %s has no read and write access to it either; a "
                                    "udev rule of the system must give it",
                                    "у группы %s тоже нет доступа на чтение и запись; его должно "
                                    "дать правило udev системы"),
                                 a.groupName.c_str()));
    } else if (a.inGroupDatabase && !a.inProcessGroups) {
        // A process inherits its groups from the login, so a later change to the group database
        // does not reach a session that is already running.
        r.hints.push_back(Format(Tr("you are in the group %s, but this login started before you "
                                    "were added: log out and log in again",
                                    "вы входите в группу %s, но этот сеанс начат до того, как вас "
                                    "добавили: выйдите из системы и войдите снова"),
                                 a.groupName.c_str()));
    } else {
        // With no user name known, the hint carries the literal text $USER, which the shell fills
        // in when the command is run.
        r.hints.push_back(Format(Tr("you are not in the group %s: sudo usermod -aG %s %s, then "
                                    "log out and log in again",
                                    "вы не входите в группу %s: sudo usermod -aG %s %s, затем "
                                    "выйдите из системы и войдите снова"),
                                 a.groupName.c_str(), a.groupName.c_str(),
                                 a.userName.empty() ? "$USER" : a.userName.c_str()));
    }
}

// The port layer's verdict, as the window's scan and varnok probe and load
// act on it; the device is not opened.
void CheckHolders(PortReport& r, const std::string& path) {
    const posix::HeldVerdict v = posix::JudgePort(path, posix::DefaultLockFolders());
    // The notes are taken over before the held test, so a port that stays usable can still come
    // out with hints. From the next step on, a held port has the state and summary that Examine
    // gave it replaced.
    for (const std::string& note : HeldNotes(v)) r.hints.push_back(note);
    if (!v.held) return;
    r.state = "held";
    r.heldHow = posix::HeldHowKey(v.how);
    r.lockFile = v.lockFile;
    // A port can be held without a known process. Then holders stays empty, and the hint to close
    // the program is left out as well.
    if (v.pid > 0) r.holders.push_back({v.pid, v.program});
    if (v.how == posix::HeldHow::LockFile) r.lockPid = v.pid;
    r.summary = HeldSummary(v);
    if (v.pid > 0) {
        r.hints.push_back(Tr("close that program, or end it: kill PID",
                             "закройте эту программу или завершите её: kill PID"));
    }
}

// Adds a hint for each brltty rule found for the adapter's IDs, whether or not brltty is running
// now, because a udev rule can act the next time the adapter is plugged in. It also applies to
// ports that are held or not permitted. Without a vendor ID there is nothing to match the rules
// against.
void AddUsbTakers(PortReport& r, bool brlttyRunning) {
    if (!r.usb || r.usb->vendorId.empty()) return;
    for (const RuleMatch& m : FindBrlttyRules(kRuleFolders, r.usb->vendorId, r.usb->productId)) {
        r.hints.push_back(Format(
            Tr("brltty's udev rule %s (line %d) claims adapters %s:%s%s; if no Braille display is "
               "used here: sudo apt remove brltty, or comment out that line",
               "правило udev программы brltty %s (строка %d) забирает адаптеры %s:%s%s; если "
               "дисплей Брайля не используется: sudo apt remove brltty или закомментируйте эту "
               "строку"),
            m.file.c_str(), m.lineNo, r.usb->vendorId.c_str(), r.usb->productId.c_str(),
            brlttyRunning ? Tr(", and brltty is running", ", и brltty запущен") : ""));
    }
}

// The checks go from what rules a port out to what only hinders its use, and the first four return
// at once. The console and names without hardware therefore never reach the holder and permission
// checks.
PortReport Examine(int portNo, const std::string& path, bool brlttyRunning) {
    PortReport r;
    r.portNo = portNo;
    r.device = path;
    const std::string name = BaseName(path);
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        r.state = "missing";
        r.summary = Tr("missing", "нет устройства");
        return r;
    }
    if (!S_ISCHR(st.st_mode)) {
        r.state = "not_a_terminal";
        r.summary = Tr("not a serial device", "не последовательный порт");
        return r;
    }
    // Judged by the device number and not by the path. As stat follows links, a link that leads to
    // the console is caught here too.
    if (posix::IsSystemConsole(st.st_rdev)) {
        r.state = "console";
        r.summary =
            Tr("the system console: never opened", "системная консоль: никогда не открывается");
        return r;
    }
    if (NoHardwareBehind(name)) {
        r.state = "no_hardware";
        r.summary = Tr("a built-in port name with no hardware behind it",
                       "имя встроенного порта, за которым нет оборудования");
        return r;
    }
    r.usb = FindUsbAdapter(kSysClassTty, name);
    // A provisional verdict: CheckHolders, and after it ExplainPermission, may still take it back.
    r.state = "usable";
    r.summary = r.usb ? Tr("a USB serial adapter, free to use",
                           "USB-адаптер последовательного порта, свободен")
                      : Tr("present and free to use", "есть и свободен");
    CheckHolders(r, path);
    // access() asks for the read and write rights without opening the device. A port already found
    // held keeps that state and summary, even when the user lacks the rights as well.
    if (r.state == "usable" && access(path.c_str(), R_OK | W_OK) != 0) ExplainPermission(r, st);
    AddUsbTakers(r, brlttyRunning);
    return r;
}

// Adapters on ttyUSB8 and up or ttyACM4 and up, which the window never scans.
std::vector<PortReport> UnscannedAdapters(bool brlttyRunning) {
    std::vector<PortReport> found;
    const std::regex pattern("tty(USB|ACM)([0-9]+)");
    std::vector<std::string> names = FolderNames("/dev");
    // The folder listing comes in no fixed order. This sort compares plain text, so ttyUSB10 is
    // listed before ttyUSB8.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::smatch m;
        if (!std::regex_match(name, m, pattern)) continue;
        const int index = std::stoi(m[2].str());
        const bool usb = m[1].str() == "USB";
        // ttyUSB7 and ttyACM3 are passed over here, as they are among the scanned names, while
        // ttyUSB8 and ttyACM4 are reported. These limits and the 7 and 3 in the hint below must
        // change together.
        if ((usb && index < 8) || (!usb && index < 4)) continue;
        // Port number 0 marks the report as unscanned: ReportText then prints "not scanned" and
        // ReportJson writes null.
        PortReport r = Examine(0, "/dev/" + name, brlttyRunning);
        // An adapter can be unplugged between the listing of /dev and the stat in Examine; it is
        // then left out.
        if (r.state == "missing") continue;
        // Put ahead of the hints from Examine, because even a free adapter stays out of the
        // window's reach under this name.
        r.hints.insert(r.hints.begin(),
                       Format(Tr("the window scans only %s0 to %s%d: unplug adapters on lower "
                                 "names that you do not need and plug this one in again (the "
                                 "kernel gives it the lowest free name)",
                                 "программа с окном просматривает только %s0 - %s%d: отключите "
                                 "ненужные адаптеры с меньшими именами и подключите этот заново "
                                 "(ядро даст ему наименьшее свободное имя)"),
                              usb ? "ttyUSB" : "ttyACM", usb ? "ttyUSB" : "ttyACM", usb ? 7 : 3));
        found.push_back(r);
    }
    return found;
}

std::string UsbText(const UsbAdapter& u) {
    return Format("USB %s:%s %s %s, %s %s%s%s", u.vendorId.c_str(), u.productId.c_str(),
                  u.manufacturer.c_str(), u.product.c_str(), Tr("driver", "драйвер"),
                  u.driver.empty() ? "-" : u.driver.c_str(),
                  u.serial.empty() ? "" : Tr(", serial number ", ", серийный номер "),
                  u.serial.c_str());
}

std::string ReportText(const PortReport& r) {
    std::string out = r.portNo > 0
                          ? Format(Tr("port %2d  %-13s %s\n", "порт %2d  %-13s %s\n"), r.portNo,
                                   r.device.c_str(), r.summary.c_str())
                          : Format(Tr("not scanned  %-13s %s\n", "не просматривается  %-13s %s\n"),
                                   r.device.c_str(), r.summary.c_str());
    if (r.usb) out += "           " + UsbText(*r.usb) + "\n";
    for (const std::string& h : r.hints) out += "           -> " + h + "\n";
    return out;
}

// Each top-level key is written for every port, with null or an empty array where nothing is
// known, so a reader need not test for absent keys. Texts are joined as std::string after
// JsonString; passing them through Format would cut long ones at its buffer size and break the
// JSON.
std::string ReportJson(const PortReport& r) {
    std::string out = "{\"port\":" + (r.portNo > 0 ? std::to_string(r.portNo) : "null") +
                      ",\"device\":" + JsonString(r.device) + ",\"state\":" + JsonString(r.state) +
                      ",\"summary\":" + JsonString(r.summary);
    out += ",\"holders\":[";
    for (std::size_t i = 0; i < r.holders.size(); ++i) {
        out += Format("%s{\"pid\":%d,\"name\":", i ? "," : "", r.holders[i].pid) +
               JsonString(r.holders[i].name) + "}";
    }
    out += "],\"lock_pid\":" + (r.lockPid ? std::to_string(r.lockPid) : "null");
    out += ",\"held_how\":" + (r.heldHow.empty() ? "null" : JsonString(r.heldHow));
    out += ",\"lock_file\":" + (r.lockFile.empty() ? "null" : JsonString(r.lockFile));
    if (r.usb) {
        out += ",\"usb\":{\"vendor_id\":" + JsonString(r.usb->vendorId) +
               ",\"product_id\":" + JsonString(r.usb->productId) +
               ",\"manufacturer\":" + JsonString(r.usb->manufacturer) +
               ",\"product\":" + JsonString(r.usb->product) +
               ",\"serial\":" + JsonString(r.usb->serial) +
               ",\"driver\":" + JsonString(r.usb->driver) + "}";
    } else {
        out += ",\"usb\":null";
    }
    out += ",\"hints\":[";
    for (std::size_t i = 0; i < r.hints.size(); ++i) {
        out += (i ? "," : "") + JsonString(r.hints[i]);
    }
    return out + "]}";
}

}  // namespace

int RunPortsCommand(const Options& o, Environment& env) {
    // The process lists are read once, ahead of the ports. Examine receives the brltty result only
    // for the wording of its hints; it does not change a port's state.
    const bool brlttyRunning = !ProcessesNamed("brltty").empty();
    const bool modemManager = !ProcessesNamed("ModemManager").empty();
    std::vector<PortReport> reports;
    bool anyUsable = false;
    for (int n = kFirstPortNo; n <= kLastPortNo; ++n) {
        reports.push_back(Examine(n, posix::PortDeviceName(n), brlttyRunning));
        // Only the scanned numbers count. With a single free adapter on ttyUSB8 this stays false,
        // and the command ends with NoInstrument although that adapter is listed.
        anyUsable = anyUsable || reports.back().state == "usable";
    }
    const std::vector<PortReport> unscanned = UnscannedAdapters(brlttyRunning);
    std::vector<std::string> notes;
    if (modemManager) {
        notes.push_back(
            Tr("ModemManager is running: it may open a newly plugged adapter for a "
               "few seconds to look for a modem. If no modem is used here: sudo "
               "systemctl stop ModemManager (disable it to keep it off)",
               "запущен ModemManager: он может на несколько секунд открыть только "
               "что подключённый адаптер в поисках модема. Если модем не "
               "используется: sudo systemctl stop ModemManager (disable - чтобы не "
               "запускался)"));
    }
    if (brlttyRunning) {
        notes.push_back(Tr("brltty is running: it takes over USB adapters that its rules name",
                           "запущен brltty: он забирает USB-адаптеры, названные в его правилах"));
    }
    const int status = anyUsable ? exit_status::Done : exit_status::NoInstrument;
    std::FILE* human = o.json ? env.err : env.out;
    if (o.json) {
        std::string json =
            "{\"command\":\"ports\",\"exit_status\":" + std::to_string(status) + ",\"ports\":[";
        for (std::size_t i = 0; i < reports.size(); ++i) {
            json += (i ? "," : "") + ReportJson(reports[i]);
        }
        json += "],\"unscanned\":[";
        for (std::size_t i = 0; i < unscanned.size(); ++i) {
            json += (i ? "," : "") + ReportJson(unscanned[i]);
        }
        json += std::string("],\"brltty_running\":") + (brlttyRunning ? "true" : "false") +
                ",\"modemmanager_running\":" + (modemManager ? "true" : "false") + ",\"notes\":[";
        for (std::size_t i = 0; i < notes.size(); ++i)
            json += (i ? "," : "") + JsonString(notes[i]);
        // json ends inside the notes array at this point, so the format closes first that array
        // and then the outer object.
        std::fprintf(env.out, "%s]}\n", json.c_str());
    } else {
        for (const PortReport& r : reports) std::fputs(ReportText(r).c_str(), env.out);
        for (const PortReport& r : unscanned) std::fputs(ReportText(r).c_str(), env.out);
        for (const std::string& n : notes) std::fprintf(env.out, "%s\n", n.c_str());
        if (!anyUsable) {
            std::fputs(Tr("No scanned port is free to use.\n",
                          "Ни один просматриваемый порт не свободен.\n"),
                       env.out);
        }
    }
    // Each usable port is probed through its own copy of the options, with the survey's switches
    // cleared and the port number filled in. What ProbeCommand returns is not used: the exit
    // status stays the one worked out from the survey.
    if (o.probe) {
        for (const PortReport& r : reports) {
            if (r.state != "usable") continue;
            Options one = o;
            one.command = "probe";
            one.probe = false;
            one.json = false;
            one.port = r.portNo;
            std::fprintf(human, "\n");
            ProbeCommand(one, env);
        }
    }
    return status;
}

}  // namespace varnok::tool
