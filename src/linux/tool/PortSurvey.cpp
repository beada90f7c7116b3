/*
 * Builds the report on the serial ports: SurveyPorts runs Examine on each numbered port, then
 * UnscannedPorts does the same for the other ports present, and notes on ModemManager and brltty
 * follow. Examine settles a port's state by checks in a fixed order, without opening the device,
 * and CheckHolders, ExplainPermission and AddUsbTakers refine the result or add hints. SurveyPorts
 * holds one shared scan until the report is complete, and the brltty answer is worked out once and
 * passed down.
 */
#include "linux/tool/PortSurvey.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "linux/serial/ConsoleGuard.h"
#include "linux/serial/LockFiles.h"
#include "linux/serial/PortNames.h"
#include "linux/serial/PortScan.h"
#include "linux/serial/PortVerdict.h"
#include "linux/serial/ProcFiles.h"
#include "linux/serial/SystemFiles.h"
#include "linux/tool/GroupAccess.h"
#include "linux/tool/HeldText.h"
#include "linux/tool/SerialPorts.h"
#include "linux/tool/TakerRules.h"
#include "linux/tool/UsbAdapter.h"
#include "tool/Format.h"
#include "tool/HolderReport.h"
#include "tool/Language.h"
#include "tool/PortReport.h"

namespace varnok::tool {

namespace {

constexpr const char* kSysClassTty = "/sys/class/tty";
const std::vector<std::string> kRuleFolders{"/etc/udev/rules.d", "/run/udev/rules.d",
                                            "/lib/udev/rules.d", "/usr/lib/udev/rules.d"};

void ExplainPermission(PortReport& r, const struct stat& st) {
    const GroupAccess a = CheckGroupAccess(st.st_gid, st.st_mode);
    r.state = PortState::NoPermission;
    // The mask keeps only the permission bits: a character device with st_mode 020660 is shown as
    // 660.
    r.summary = Format(Tr("present, but you may not open it (owner group %s, mode %03o)",
                          "есть, но у вас нет права открыть его (группа %s, права %03o)"),
                       a.groupName.c_str(), static_cast<unsigned>(st.st_mode & 0777));
    // This is tested first because joining the group would not help while the group itself lacks
    // access: with mode 0600 the user is sent to a udev rule, whatever groups he is in.
    if (!a.groupMayUse) {
        r.hints.push_back(Format(Tr("the group %s has no read and write access to it either; a "
                                    "udev rule of the system must give it",
                                    "у группы %s тоже нет доступа на чтение и запись; его должно "
                                    "дать правило udev системы"),
                                 a.groupName.c_str()));
    } else if (a.inGroupDatabase && !a.inProcessGroups) {
        // The database already lists the user but the process lacks the group; groups are handed
        // out at login, so only a new login brings it in.
        r.hints.push_back(Format(Tr("you are in the group %s, but this login started before you "
                                    "were added: log out and log in again",
                                    "вы входите в группу %s, но этот сеанс начат до того, как вас "
                                    "добавили: выйдите из системы и войдите снова"),
                                 a.groupName.c_str()));
    } else {
        // userName is empty when the user database has no entry for this user; the literal $USER
        // then leaves it to the shell to fill in the name.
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
    // The temporary pointer from Current() lives to the end of this statement, so the scan it
    // points to outlasts the JudgePort call.
    const posix::HeldVerdict v =
        posix::JudgePort(path, posix::DefaultLockFolders(), *posix::PortScan::Current());
    // Notes are added before the test for held, so that a stale or unusable lock file is mentioned
    // on a free port as well.
    for (const std::string& note : HeldNotes(v)) r.hints.push_back(note);
    if (!v.held) return;
    r.state = PortState::Held;
    r.holders.push_back(v.holder);
    r.summary = HolderText(r.holders.back());
    // Without a positive PID there is no single process to name to kill, so the hint is left out.
    if (v.holder.pid > 0) {
        r.hints.push_back(Tr("close that program, or end it: kill PID",
                             "закройте эту программу или завершите её: kill PID"));
    }
}

// Only adds hints and leaves the state alone: a matching rule is reported even for a port that is
// free now. Without an adapter or its vendor ID there is nothing to match the rules against.
void AddUsbTakers(PortReport& r, bool brlttyRunning) {
    if (!r.adapter || r.adapter->vendorId.empty()) return;
    for (const RuleMatch& m :
         FindBrlttyRules(kRuleFolders, r.adapter->vendorId, r.adapter->productId)) {
        r.hints.push_back(Format(
            Tr("brltty's udev rule %s (line %d) claims adapters %s:%s%s; if no Braille display is "
               "used here: sudo apt remove brltty, or comment out that line",
               "правило udev программы brltty %s (строка %d) забирает адаптеры %s:%s%s; если "
               "дисплей Брайля не используется: sudo apt remove brltty или закомментируйте эту "
               "строку"),
            m.file.c_str(), m.lineNo, r.adapter->vendorId.c_str(), r.adapter->productId.c_str(),
            brlttyRunning ? Tr(", and brltty is running", ", и brltty запущен") : ""));
    }
}

// The checks run from the most basic to the most specific, and the first four return at once, so a
// missing node, a non-terminal, the console or a port without hardware gets no holder or
// permission check. portNo is only recorded; UnscannedPorts passes 0 for a port outside the
// numbered range.
PortReport Examine(int portNo, const std::string& path, bool brlttyRunning) {
    PortReport r;
    r.number = portNo;
    r.name = path;
    const std::string name = posix::BaseName(path);
    struct stat st {};
    // stat follows symbolic links and does not open the device, so a link to a port is judged by
    // the node it leads to.
    if (stat(path.c_str(), &st) != 0) {
        r.state = PortState::Missing;
        r.summary = Tr("missing", "нет устройства");
        return r;
    }
    if (!S_ISCHR(st.st_mode)) {
        r.state = PortState::NotATerminal;
        r.summary = Tr("not a serial device", "не последовательный порт");
        return r;
    }
    // The console must be ruled out before the summary can call a port free to use.
    if (posix::IsSystemConsole(st.st_rdev)) {
        r.state = PortState::Console;
        r.summary =
            Tr("the system console: never opened", "системная консоль: никогда не открывается");
        return r;
    }
    if (NoHardwareBehind(kSysClassTty, name)) {
        r.state = PortState::NoHardware;
        r.summary = Tr("a built-in port name with no hardware behind it",
                       "имя встроенного порта, за которым нет оборудования");
        return r;
    }
    // The adapter's identity stays unset for a port that is not on USB; the summary below and
    // AddUsbTakers both depend on that.
    if (const std::optional<UsbAdapter> usb = FindUsbAdapter(kSysClassTty, name)) {
        AdapterIdentity& a = r.adapter.emplace();
        a.vendorId = usb->vendorId;
        a.productId = usb->productId;
        a.manufacturer = usb->manufacturer;
        a.product = usb->product;
        a.serial = usb->serial;
        a.driver = usb->driver;
    }
    r.stableNames = StableNamesOf("/dev", path);
    // Usable is provisional: CheckHolders may turn it into Held, and the access test after it into
    // NoPermission. Both replace the summary set here.
    r.state = PortState::Usable;
    r.summary = r.adapter ? Tr("a USB serial adapter, free to use",
                               "USB-адаптер последовательного порта, свободен")
                          : Tr("present and free to use", "есть и свободен");
    CheckHolders(r, path);
    // Tested only while the port is still Usable, so a port that is both held and forbidden is
    // reported as held. access checks the real user's rights without opening the device, and
    // CheckGroupAccess looks up that same real user.
    if (r.state == PortState::Usable && access(path.c_str(), R_OK | W_OK) != 0) {
        ExplainPermission(r, st);
    }
    AddUsbTakers(r, brlttyRunning);
    return r;
}

// Every other serial port present (ttyUSB8 and up, ttyACM4 and up, ttyAMA0,
// ...), which the window never scans and varnok reaches with --port.
std::vector<PortReport> UnscannedPorts(bool brlttyRunning) {
    std::vector<PortReport> found;
    const std::regex adapterName("tty(USB|ACM)([0-9]+)");
    for (const std::string& path : SerialPortsPresent(kSysClassTty, "/dev")) {
        // A nonzero number means SurveyPorts has already examined this port in its numbered loop,
        // so it would appear twice.
        if (posix::PortNumberOf(path) != 0) continue;  // one of the window's sixteen
        PortReport r = Examine(0, path, brlttyRunning);
        // The port may have been unplugged between the listing and the stat in Examine; it is then
        // dropped rather than listed as missing.
        if (r.state == PortState::Missing) continue;
        std::vector<std::string> hints{Format(
            Tr("not scanned by the window; varnok reaches it with --port %s",
               "программа с окном его не просматривает; varnok обращается к нему с --port %s"),
            path.c_str())};
        const std::string name = posix::BaseName(path);
        std::smatch m;
        // The whole name must match: ttyUSB8 gives "USB" as the first group and ttyACM4 gives
        // "ACM", while ttyAMA0 does not match and gets only the first hint, since replugging
        // cannot rename it.
        if (std::regex_match(name, m, adapterName)) {
            const bool usb = m[1].str() == "USB";
            // For ttyUSB8 the range reads "ttyUSB0 to ttyUSB7", for ttyACM4 "ttyACM0 to ttyACM3";
            // the 7 and 3 must agree with the ports that have numbers in the window.
            hints.push_back(
                Format(Tr("the window scans only %s0 to %s%d: unplug adapters on lower "
                          "names that you do not need and plug this one in again (the "
                          "kernel gives it the lowest free name)",
                          "программа с окном просматривает только %s0 - %s%d: отключите "
                          "ненужные адаптеры с меньшими именами и подключите этот заново "
                          "(ядро даст ему наименьшее свободное имя)"),
                       usb ? "ttyUSB" : "ttyACM", usb ? "ttyUSB" : "ttyACM", usb ? 7 : 3));
        }
        // Put in front, so that the reader learns how to reach the port before the hints that
        // Examine collected about it.
        r.hints.insert(r.hints.begin(), hints.begin(), hints.end());
        found.push_back(r);
    }
    return found;
}

}  // namespace

PortsFindings SurveyPorts() {
    // One scan for the whole report: the other processes' open files are
    // read once, for every port judged in it.
    const std::shared_ptr<posix::PortScan> scan = posix::PortScan::Current();
    // The names are read once, so the notes, the facts and the hints of each port rest on the same
    // answer even if a program starts or ends meanwhile.
    const std::set<std::string> running = posix::RunningProgramNames();
    const bool brlttyRunning = running.count("brltty") != 0;
    const bool modemManager = running.count("ModemManager") != 0;
    PortsFindings findings;
    // Both ends are included, and a missing port stays in this list with that state, unlike in
    // UnscannedPorts.
    for (int n = kFirstPortNo; n <= kLastPortNo; ++n) {
        findings.scanned.push_back(Examine(n, posix::PortDeviceName(n), brlttyRunning));
    }
    findings.unscanned = UnscannedPorts(brlttyRunning);
    if (modemManager) {
        findings.notes.push_back(
            Tr("ModemManager is running: it may open a newly plugged adapter for a "
               "few seconds to look for a modem. If no modem is used here: sudo "
               "systemctl stop ModemManager (disable it to keep it off)",
               "запущен ModemManager: он может на несколько секунд открыть только "
               "что подключённый адаптер в поисках модема. Если модем не "
               "используется: sudo systemctl stop ModemManager (disable - чтобы не "
               "запускался)"));
    }
    if (brlttyRunning) {
        findings.notes.push_back(
            Tr("brltty is running: it takes over USB adapters that its rules name",
               "запущен brltty: он забирает USB-адаптеры, названные в его правилах"));
    }
    // The facts are set whether true or false, while the notes above appear only for a program
    // that is running.
    findings.facts["brltty_running"] = brlttyRunning;
    findings.facts["modemmanager_running"] = modemManager;
    findings.nameWidth = 13;
    return findings;
}

}  // namespace varnok::tool
