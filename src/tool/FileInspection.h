#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "loading/FileError.h"
#include "tool/Output.h"

namespace varnok::tool {

// What a load file holds, read from its bytes alone (nothing is written).
enum class FileKind { Table, Parameter, WrongSize };

struct StoredCode {
    std::uint16_t stored = 0;
    std::uint16_t computed = 0;
    bool Right() const { return stored == computed; }
};

struct TableFileFacts {
    StoredCode tableCode;               // bytes 242 (low) and 243 (high) over bytes 1..241
    StoredCode paramCode;               // bytes 275 (low) and 276 (high) over bytes 244..274
    std::uint8_t type = 0;              // byte 244
    std::uint8_t scale = 0;             // byte 241
    std::uint8_t serialBytes[4] = {};   // bytes 254..257
    std::uint16_t serialForType8 = 0;   // the reading a type-8 instrument compares
    std::uint16_t serialForOthers = 0;  // the reading every other type compares
    bool serialIsDecimal = false;       // others read four decimal digits (byte 257 not zero)
    bool stateFlag = false;             // byte 257 not zero
    bool notTied = false;               // byte 256 bit 7: type and serial number are not compared
};

struct ParamFileFacts {
    StoredCode codeA;               // bytes 47 (high) and 50 (low) over bytes 1..46
    StoredCode codeB;               // bytes 49 (high) and 48 (low) over bytes 1..46 inverted
    std::uint8_t deviceCode = 0;    // byte 22
    std::uint8_t expectedType = 0;  // 255: no instrument
    std::uint8_t serialDigits[5] = {};
    std::uint16_t serial = 0;        // the five digits modulo 65536
    std::uint8_t serialSwitch = 0;   // byte 21: not zero, not tied to a serial number
    std::uint8_t interfaceByte = 0;  // byte 7
};

struct FileInspection {
    std::string name;
    std::optional<FileError> readError;  // the file could not be read
    std::int64_t size = 0;
    FileKind kind = FileKind::WrongSize;
    TableFileFacts table;
    ParamFileFacts param;
    // Every fault found, in words; empty when the file is sound.
    std::vector<std::string> faults;
    bool Sound() const { return faults.empty(); }
};

// Inspects the bytes of a file named name.
FileInspection InspectBytes(const std::string& name, const std::vector<std::uint8_t>& bytes);

// A file of the given size that is no load file, whose bytes need no look.
FileInspection InspectSizeAlone(const std::string& name, std::int64_t size);

// The report of one file: one line per fact, in the current language.
std::string InspectionText(const FileInspection& file);

// The same as a JSON object.
Json InspectionJson(const FileInspection& file);

}  // namespace varnok::tool
