#pragma once
// What varnok needs of the system it runs on, in one place: each system's
// program fills an Environment with its port layers, its facts about the
// ports, its folders, its stop signals and its record stores, and every
// command's flow stays in src/tool.
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/PortHolder.h"
#include "device/PortNumbers.h"
#include "device/PortOps.h"
#include "tool/Folders.h"
#include "tool/PortReport.h"
#include "tool/records/RecordStores.h"

namespace varnok::tool {

// A port varnok works on: one of the window's sixteen numbers, or a port
// given by its name (a device path, COM17, an rfc2217:// address).
struct PortTarget {
    // The number the port layers know it by: the window's number (1 to 16),
    // or for a port given by name one above them, chosen by the command
    // (17, 18, ...; the core's scan reaches it through OnePortOps).
    int portNo = 0;
    // The device behind a window's number ("/dev/ttyUSB0", "COM3"), or the
    // port as given ("/dev/serial/by-id/usb-FTDI-if00-port0",
    // "rfc2217://10.0.0.7:4001").
    std::string name;
    // The window's number, shown in reports; nullopt outside the sixteen.
    std::optional<int> Shown() const {
        return IsScannedPortNo(portNo) ? std::optional<int>(portNo) : std::nullopt;
    }
};

// One port layer of the system: the port operations a command (or one of
// batch's workers, which run side by side, each on a layer of its own) runs
// on, the clock its pauses run on, and what the system tells of the ports
// it refused.
class PortLayer {
public:
    virtual ~PortLayer() = default;
    virtual PortOps& Ops() = 0;
    virtual Clock& Time() = 0;
    // The device or address behind a port number, for messages and traces.
    virtual std::string NameOf(int portNo) const = 0;
    // Who holds port portNo, when its last open was refused as held by
    // another program; nullopt when the system does not tell.
    virtual std::optional<PortHolder> HolderOf(int /*portNo*/) { return std::nullopt; }
    // Whether the last open of portNo was refused because this user may not
    // open it (not because another program holds it). False where the
    // system cannot tell: a refused port then counts as held.
    virtual bool AccessDenied(int /*portNo*/) { return false; }
    // Why the last open of portNo failed, in words, where the layer knows
    // more than the open's result (a network server's answer); empty
    // otherwise.
    virtual std::string WhyNotOpened(int /*portNo*/) { return {}; }
    // Bytes handed to the port and not yet sent on the line; 0 when unknown.
    virtual std::size_t PendingOutput(PortHandle /*handle*/) { return 0; }
};

struct Environment {
    Environment(Clock& c, std::FILE* o, std::FILE* e) : clock(c), out(o), err(e) {}
    Clock& clock;    // the time of day for records
    std::FILE* out;  // results
    std::FILE* err;  // messages, and every human line when --json is given
    bool inputIsTerminal = false;
    bool errIsTerminal = false;
    bool outIsTerminal = false;
    // A terminal takes the control sequences that redraw lines in place.
    bool redrawsInPlace = true;
    // One line typed on the terminal; nullopt at the end of input.
    std::function<std::optional<std::string>()> readLine;

    // The ports. A new port layer: with no target, over the window's
    // sixteen numbers as the window scans them; with one, over that port
    // alone at its number (every other number missing).
    std::function<std::unique_ptr<PortLayer>(const std::optional<PortTarget>& only)> openPorts;
    // A port given by name (--port), as this system names ports: its
    // target (portNo 0 unless it is one of the window's numbers), or nullopt
    // with the reason in error. Unset: only the window's numbers are taken.
    std::function<std::optional<PortTarget>(const std::string& given, std::string& error)>
        portNamed;
    // batch --port all: every serial port present but the console, in the
    // system's order (portNo 0 for those outside the window's numbers).
    std::function<std::vector<PortTarget>()> everyPort;
    // varnok ports: what the system finds on its ports, never opening one.
    std::function<PortsFindings()> surveyPorts;
    // The folders batch reads and the private copies it loads. Unset:
    // batch cannot run.
    Folders* folders = nullptr;
    // batch: until the returned object is released, a stop signal (SIGINT,
    // SIGTERM; Ctrl+C on Windows) calls onStop, from another thread, instead
    // of ending the program. Unset: stop signals end it as always.
    std::function<std::shared_ptr<void>(std::function<void()> onStop)> catchStops;
    // Opens a file named in UTF-8 as std::fopen does; unset: std::fopen.
    std::function<std::FILE*(const std::string&, const char*)> openFile;

    // The records of loads. An environment variable's value; unset: none.
    std::function<std::optional<std::string>(const char* name)> variable;
    std::string hostName;   // the station's name when none is given
    std::string loginName;  // the operator's name when none is given
    // Where the journal is when neither --journal nor VARNOK_JOURNAL says.
    std::string defaultJournalPath;
    // Opens the journal at path (making its folder first when makeFolder);
    // null with the reason in error. Unset: this system keeps no records.
    std::function<std::unique_ptr<RecordJournal>(const std::string& path, bool makeFolder,
                                                 std::string& error)>
        openJournal;
    // Connects to the server that a connection string names; null with the
    // reason in error. Unset: no server can be reached from here.
    std::function<std::unique_ptr<RecordServer>(const std::string& conninfo, std::string& error)>
        openServer;
    // The server in words for messages: never its password.
    std::function<std::string(const std::string& conninfo)> serverName;
};

}  // namespace varnok::tool
