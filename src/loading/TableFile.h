#pragma once
#include <array>
#include <cstdint>

namespace varnok {

// The layout of a table file and the checks that need nothing but its bytes.
// A table file: a table block of 241 bytes (the last is the scale byte) with
// its check code, then a parameter block of 31 bytes with its own code.
// Byte k of the layout is at index k-1.
inline constexpr std::int64_t kTableFileSize = 276;
using TableImage = std::array<std::uint8_t, 276>;
using ShortTableImage = std::array<std::uint8_t, 260>;

namespace table_layout {
inline constexpr int kTableBlockLen = 241;  // bytes 1..241
inline constexpr int kScale = 240;          // byte 241
inline constexpr int kTableCodeLow = 241;   // byte 242
inline constexpr int kTableCodeHigh = 242;  // byte 243
inline constexpr int kParamBlock = 243;     // bytes 244..274
inline constexpr int kParamBlockLen = 31;
inline constexpr int kType = 243;           // byte 244
inline constexpr int kSerial = 253;         // bytes 254..257
inline constexpr int kParamCodeLow = 274;   // byte 275
inline constexpr int kParamCodeHigh = 275;  // byte 276
inline constexpr int kShortParamLen = 15;   // bytes 244..258 of the shortened image
}  // namespace table_layout

// What the table checks learn from the file.
struct TableFileInfo {
    std::uint8_t FileScale = 0;
    std::uint8_t FileType = 0;
    bool TableStateFlag = false;  // byte 257 not zero
    std::uint16_t FileSerial = 0;
};

bool TableBlockCodeOk(const TableImage& image);
bool ParamBlockCodeOk(const TableImage& image);

// The file's serial number: two bytes when its fourth serial byte is zero or
// the instrument is of type 8, otherwise four decimal digits.
std::uint16_t TableFileSerial(const TableImage& image, std::uint8_t devType);

// Instruments that take the whole 276-byte file.
bool IsFullImageInstrument(std::uint8_t devType, std::uint8_t devVersion);

// The 260-byte image for older instruments: the table block with its code,
// the first 15 bytes of the parameter block and a fresh code over them.
ShortTableImage MakeShortImage(const TableImage& image);

}  // namespace varnok
