#pragma once
// The simulated meters and the files for them that varnok's command tests
// (load, probe, batch) set up: one table meter, one parameter meter, and a
// table file made for a meter's serial number.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/MeterConfig.h"
#include "sim/SampleFiles.h"

namespace varnok::test {

// Serial numbers as the meter sends them (ASCII digits); 9012 is the
// simulator's own.
inline constexpr std::array<std::uint8_t, 4> kS9012{0x39, 0x30, 0x31, 0x32};
inline constexpr std::array<std::uint8_t, 4> kS1234{0x31, 0x32, 0x33, 0x34};
inline constexpr std::array<std::uint8_t, 4> kS5678{0x35, 0x36, 0x37, 0x38};
inline constexpr std::array<std::uint8_t, 4> kS4321{0x34, 0x33, 0x32, 0x31};

// A type-7 meter that takes tables.
inline sim::MeterConfig TableMeter(std::array<std::uint8_t, 4> serial = kS9012,
                                   std::uint8_t version = 41, std::uint8_t scale = 0) {
    sim::MeterConfig m;
    m.type = 7;
    m.version = version;
    m.scale = scale;
    m.serial = serial;
    return m;
}

// A type-5 meter, serial number 6217, that takes parameter files.
inline sim::MeterConfig ParamMeter() {
    sim::MeterConfig m;
    m.type = 5;
    m.version = 35;
    m.serial = {0x36, 0x32, 0x31, 0x37};
    return m;
}

// A table for the meter of that serial number; the files of two serial
// numbers differ in their table too, as a bench's files do.
inline std::vector<std::uint8_t> TableFile(std::array<std::uint8_t, 4> serial = kS9012,
                                           std::uint8_t scale = 0, std::uint8_t type = 7) {
    sim::TableFileRecipe r;
    r.serial = serial;
    r.scale = scale;
    r.type = type;
    r.contentSeed = serial[3];
    return sim::MakeTableFile(r);
}

// A parameter file for ParamMeter().
inline std::vector<std::uint8_t> ParamFile(std::uint8_t interfaceByte = 0) {
    sim::ParamFileRecipe r;
    r.interfaceByte = interfaceByte;
    return sim::MakeParamFile(r);
}

}  // namespace varnok::test
