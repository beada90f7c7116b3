#pragma once
#include <array>
#include <cstdint>

namespace varnok {

// A parameter file: 46 bytes of parameters followed by two check codes over
// them, A over the bytes as stored and B over the bytes inverted, placed as
// A high, B low, B high, A low. Byte k of the layout is at index k-1.
inline constexpr std::int64_t kParamFileSize = 50;
using ParamImage = std::array<std::uint8_t, 50>;

namespace param_layout {
inline constexpr int kDataLen = 46;       // bytes 1..46
inline constexpr int kInterface = 6;      // byte 7
inline constexpr int kSerialDigits = 15;  // bytes 16..20
inline constexpr int kSerialSwitch = 20;  // byte 21
inline constexpr int kDeviceCode = 21;    // byte 22
inline constexpr int kCodeAHigh = 46;     // byte 47
inline constexpr int kCodeBLow = 47;      // byte 48
inline constexpr int kCodeBHigh = 48;     // byte 49
inline constexpr int kCodeALow = 49;      // byte 50
inline constexpr std::uint8_t kInterfaceOff = 2;
}  // namespace param_layout

std::uint16_t ParamCodeA(const ParamImage& image);
std::uint16_t ParamCodeB(const ParamImage& image);
bool ParamCodesOk(const ParamImage& image);

// The instrument type a device code (byte 22) is meant for; 255 matches none.
std::uint8_t ExpectedTypeForDeviceCode(std::uint8_t deviceCode);

// Five decimal digits from bytes 16..20, modulo 65536.
std::uint16_t ParamFileSerial(const ParamImage& image);

// Whether the file changes (or switches off) the interface the instrument
// was found on, so that the user must confirm.
bool ParamChangesInterface(std::uint8_t interfaceByte, std::uint8_t txLen);

}  // namespace varnok
