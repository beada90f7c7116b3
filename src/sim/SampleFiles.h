#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::sim {

// A table file of 276 bytes. Positions below are numbered from 1.
struct TableFileRecipe {
    std::uint8_t type = 7;                                       // byte 244
    std::array<std::uint8_t, 4> serial{0x39, 0x30, 0x31, 0x32};  // bytes 254..257 (fs0..fs3)
    std::uint8_t scale = 0;                                      // byte 241
    // Sets bit 7 of byte 256: the file is not matched against the
    // instrument's type and serial number. (Byte 257, the last serial byte,
    // doubles as the state flag when it is not zero.)
    bool skipIdentityCheck = false;
    // Varies the table block and the uninterpreted parameter bytes, so that
    // two files of the same identity differ.
    std::uint8_t contentSeed = 1;
};

// A parameter file of 50 bytes.
struct ParamFileRecipe {
    std::uint8_t deviceCode = 1;  // byte 22: 0->type 0, 1,2->5, 3->6, 4->16
    std::array<std::uint8_t, 5> serialDigits{0, 6, 2, 1,
                                             7};  // bytes 16..20, most significant first
    std::uint8_t digitHighHalf = 0x30;  // upper half of each serial byte (0x30: ASCII digits)
    std::uint8_t serialSwitch = 0;      // byte 21: non-zero unties the file from a serial number
    std::uint8_t interfaceByte = 0;     // byte 7: 2 switches the interface off
    std::uint8_t contentSeed = 1;
};

// Complete files with right check codes.
std::vector<std::uint8_t> MakeTableFile(const TableFileRecipe& want = {});
std::vector<std::uint8_t> MakeParamFile(const ParamFileRecipe& want = {});

// Spoil one check code of a file by changing one of its bytes.
enum class TableCode { Table, Params };  // bytes 242/243, bytes 275/276
enum class ParamCode { A, B };           // bytes 47/50, bytes 48/49
void BreakTableCode(std::vector<std::uint8_t>& file, TableCode which);
void BreakParamCode(std::vector<std::uint8_t>& file, ParamCode which);

// Writes the bytes to a new or truncated file; throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> ReadFile(const std::string& path);

}  // namespace varnok::sim
