#pragma once
#include <cstdio>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tool/Environment.h"

namespace varnok::tool {

// varnok's command line.
struct Options {
    std::string command;  // ports, probe, inspect, load, batch, records
    std::string action;   // records: list (the default), verify, sync, init
    std::vector<std::string> files;
    // --port: a window's number (1 to 16) or a port's name, as given; batch
    // takes it more than once (and "all").
    std::optional<std::string> port;  // the last one given
    std::vector<std::string> ports;   // every one, in the order given
    std::optional<bool> answer;       // --yes (true) or --no (false)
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
