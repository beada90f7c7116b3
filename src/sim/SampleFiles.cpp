/*
 * Builds table and parameter files in memory from a recipe, spoils single check codes, and moves
 * bytes to and from disk. Both builders fill the file with a seeded pattern, overwrite the bytes
 * the recipe names and seal last, because a later change would leave the check codes out of step.
 * Positions count from 1, hence the - 1 in the indexes.
 */
#include "sim/SampleFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "sim/ImageChecks.h"

namespace varnok::sim {

namespace {

std::uint8_t Pattern(std::size_t position, std::uint8_t seed) {
    // The cast keeps the low 8 bits: position 8 with seed 1 gives 56 + 31 + 1 = 88.
    return static_cast<std::uint8_t>(position * 7u + std::size_t{seed} * 31u + (position >> 3));
}

}  // namespace

std::vector<std::uint8_t> MakeTableFile(const TableFileRecipe& want) {
    std::vector<std::uint8_t> file(kTableFileSize);
    for (std::size_t k = 1; k <= kTableFileSize; ++k) file[k - 1] = Pattern(k, want.contentSeed);
    file[241 - 1] = want.scale;
    file[244 - 1] = want.type;
    for (std::size_t i = 0; i < 4; ++i) file[254 - 1 + i] = want.serial[i];
    // Byte 256 also holds serial[2], so the bit has to be set after the serial loop.
    if (want.skipIdentityCheck) file[256 - 1] |= 0x80;
    SealTableFile(file);
    return file;
}

std::vector<std::uint8_t> MakeParamFile(const ParamFileRecipe& want) {
    std::vector<std::uint8_t> file(kParamFileSize);
    for (std::size_t k = 1; k <= kParamFileSize; ++k) file[k - 1] = Pattern(k, want.contentSeed);
    file[7 - 1] = want.interfaceByte;
    for (std::size_t i = 0; i < 5; ++i) {
        // High half 0x30 with digit 6 gives 0x36, the character '6'.
        file[16 - 1 + i] =
            static_cast<std::uint8_t>((want.digitHighHalf & 0xF0) | (want.serialDigits[i] & 0x0F));
    }
    file[21 - 1] = want.serialSwitch;
    file[22 - 1] = want.deviceCode;
    SealParamFile(file);
    return file;
}

void BreakTableCode(std::vector<std::uint8_t>& file, TableCode which) {
    if (file.size() != kTableFileSize) throw std::invalid_argument("not a table file");
    // Flipping a bit changes the byte whatever it held; a second call restores it.
    file[(which == TableCode::Table ? 242 : 275) - 1] ^= 0x01;
}

void BreakParamCode(std::vector<std::uint8_t>& file, ParamCode which) {
    if (file.size() != kParamFileSize) throw std::invalid_argument("not a parameter file");
    file[(which == ParamCode::A ? 47 : 48) - 1] ^= 0x01;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so an error that appears only then is still seen below.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace varnok::sim
