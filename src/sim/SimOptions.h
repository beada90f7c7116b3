#pragma once
#include <string>
#include <vector>

#include "sim/MeterConfig.h"

namespace varnok::sim {

// Command line of flowmeter-sim.
struct SimOptions {
    MeterConfig meter;
    std::string device;   // serve on this serial device; empty: on a new pseudo-terminal
    std::string link;     // symlink to the terminal, removed on exit; empty: none
    std::string logPath;  // append a line per byte and per image; empty: no log
    bool once = false;    // stop after the first image
    // The answer after the data leaves this much later than the last data
    // byte arrived, as on a slow line (0: at once).
    unsigned finalDelayMs = 0;
    bool help = false;
};

// Parses the arguments after the program name. Throws std::invalid_argument
// with a message for the user on anything it cannot use.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

std::string SimUsage();

}  // namespace varnok::sim
