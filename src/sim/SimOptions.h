#pragma once
#include <string>
#include <vector>

#include "sim/MeterConfig.h"

namespace varnok::sim {

// One meter the simulator serves and its line.
struct SimLineOptions {
    MeterConfig meter;
    std::string device;   // serve on this serial device; empty: on a new pseudo-terminal
    std::string link;     // symlink to the terminal, removed on exit; empty: none
    std::string logPath;  // append a line per byte and per image; empty: no log
    // Append a line per image received, with its bytes; empty: none.
    std::string imagesPath;
    bool once = false;  // stop after the first image
    // The answer after the data leaves this much later than the last data
    // byte arrived, as on a slow line (0: at once).
    unsigned finalDelayMs = 0;
    // Bytes cross the line as fast as at this baud rate, 11 bits a byte
    // (0: as fast as the terminal takes them).
    unsigned paceBaud = 0;
};

// Command line of flowmeter-sim: one meter (the fields of the base), or a
// bench of meters, one per --meter, each starting from the options given
// outside --meter.
struct SimOptions : SimLineOptions {
    std::vector<SimLineOptions> bench;
    bool help = false;

    // The meters to serve: the bench, or the one meter.
    std::vector<SimLineOptions> Lines() const {
        if (!bench.empty()) return bench;
        return {static_cast<const SimLineOptions&>(*this)};
    }
};

// Parses the arguments after the program name. Throws std::invalid_argument
// with a message for the user on anything it cannot use.
SimOptions ParseSimOptions(const std::vector<std::string>& args);

std::string SimUsage();

}  // namespace varnok::sim
