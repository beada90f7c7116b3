#pragma once
#include <cstdio>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/PortOps.h"
#include "tool/records/RecordStores.h"

namespace varnok::tool {

// varnok's command line.
struct Options {
    std::string command;  // ports, probe, inspect, load, batch, records
    std::string action;   // records: list (the default), verify, sync, init
    std::vector<std::string> files;
    std::optional<int> port;     // --port N (the last one given)
    std::vector<int> ports;      // batch: every --port N, in the order given
    std::optional<bool> answer;  // --yes (true) or --no (false)
    bool json = false;
    bool probe = false;  // ports --probe
    std::string tracePath;
    std::string reportPath;  // batch --report FILE
    // The records of loads (load, batch, records).
    std::string journalPath;   // --journal PATH
    bool noRecord = false;     // --no-record
    std::string station;       // --station NAME (records: which station's)
    std::string operatorName;  // --operator NAME
    std::string serverUri;     // --server URI
    // records: which ones, and how they are written.
    std::optional<int> serial;  // --serial N
    std::string fileName;       // --file NAME
    std::string since;          // --since DATE
    std::string until;          // --until DATE
    std::string outcome;        // --outcome NAME
    bool csv = false;           // --csv
};

// Parses the arguments after the program's name. On a mistake returns
// nullopt and sets error; --help and --version give the command "help" and
// "version".
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

// Who holds a port that the scan passed by, as far as the system tells.
struct HolderFacts {
    std::string text;  // in words, e.g. "held by minicom (PID 1230), lock file ..."
    int pid = 0;       // 0 when unknown
    std::string program;
    std::string how;       // a word for scripts: lock_file, proc_locks, open, flock, ...
    std::string lockFile;  // empty unless a lock file decided it
};

// A port layer of its own for one of batch's workers, which run side by
// side: the port operations and the clock it runs on, and what the layer
// tells of a port it refused.
struct WorkerPort {
    std::shared_ptr<void> owner;  // keeps alive what the members refer to
    PortOps* ports = nullptr;
    Clock* clock = nullptr;
    std::function<std::optional<HolderFacts>(int)> holderOf;
    std::function<bool(int)> accessDenied;
};

// What varnok needs of the system it runs on.
struct Environment {
    Environment(PortOps& p, Clock& c, std::FILE* o, std::FILE* e)
        : ports(p), clock(c), out(o), err(e) {}
    PortOps& ports;
    Clock& clock;
    std::FILE* out;  // results
    std::FILE* err;  // messages, and every human line when --json is given
    bool inputIsTerminal = false;
    bool errIsTerminal = false;
    bool outIsTerminal = false;
    // A terminal takes the control sequences that redraw lines in place.
    bool redrawsInPlace = true;
    // One line typed on the terminal; nullopt at the end of input.
    std::function<std::optional<std::string>()> readLine;
    // The device name behind a port number.
    std::function<std::string(int)> deviceName;
    // Bytes handed to the port and not yet sent on the line; 0 when unknown.
    std::function<std::size_t(PortHandle)> pendingOutput;
    // Who holds port portNo, when its last open was refused as held by
    // another program; nullopt when not known. Unset: never known.
    std::function<std::optional<HolderFacts>(int)> holderOf;
    // Whether the last open of port portNo was refused because this user
    // may not open it (not because another program holds it). Unset: the
    // system cannot tell, and a refused port counts as held.
    std::function<bool(int)> accessDenied;
    // The system's own ports command.
    std::function<int(const Options&)> portsCommand;
    // batch: a port layer for the worker on port portNo. Unset: batch
    // cannot run.
    std::function<WorkerPort(int portNo)> workerPort;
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

// varnok probe: discovery as the window runs it, one line per port tried,
// then the instrument, written to human. Returns the exit status and the
// result for JSON.
struct ProbeRun {
    int status;
    nlohmann::ordered_json result;
};
ProbeRun RunProbe(const Options& o, Environment& env, std::FILE* human);

// varnok probe, printed: the lines, or with --json the result alone.
int ProbeCommand(const Options& o, Environment& env);

// varnok batch: every meter found on the scanned ports loaded side by side
// with its own file of a folder, and a record kept (BatchCommand.cpp).
int BatchCommand(const Options& o, Environment& env);

// Runs varnok with the given arguments; returns the exit status.
int RunTool(const std::vector<std::string>& args, Environment& env);

}  // namespace varnok::tool
