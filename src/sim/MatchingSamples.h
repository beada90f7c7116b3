#pragma once
#include <cstdint>
#include <vector>

#include "sim/MeterConfig.h"

namespace varnok::sim {

// Load files made for one simulated instrument: a table file and a
// parameter file that match its type and serial number, and a copy of each
// with a spoilt check code.
struct MatchingSamples {
    std::vector<std::uint8_t> table;
    std::vector<std::uint8_t> tableBroken;
    std::vector<std::uint8_t> params;
    std::vector<std::uint8_t> paramsBroken;
};

// contentSeed chooses the files' other bytes (see TableFileRecipe).
MatchingSamples MakeSamplesFor(const MeterConfig& meter, std::uint8_t contentSeed = 1);

}  // namespace varnok::sim
