/*
 * Checks and interprets a parameter image: its check codes, the instrument type and serial number
 * it is meant for, and whether it changes the interface in use. The functions work from their
 * arguments alone and leave reporting and questions to ParamLoad.
 */
#include "loading/ParamFile.h"

#include "device/Crc.h"

namespace varnok {

using namespace param_layout;

std::uint16_t ParamCodeA(const ParamImage& image) { return CrcOf(image.data(), kDataLen); }

// Runs the same CRC as code A over inverted bytes, so a stored 0x00 goes in as 0xFF.
std::uint16_t ParamCodeB(const ParamImage& image) {
    std::uint16_t crc = CrcStart;
    for (std::size_t i = 0; i < kDataLen; ++i)
        ComputeCRC(static_cast<std::uint8_t>(image[i] ^ 0xFF), crc);
    return crc;
}

bool ParamCodesOk(const ParamImage& image) {
    const std::uint16_t a = ParamCodeA(image);
    if (image[kCodeAHigh] != HighByte(a) || image[kCodeALow] != LowByte(a)) return false;
    const std::uint16_t b = ParamCodeB(image);
    return image[kCodeBHigh] == HighByte(b) && image[kCodeBLow] == LowByte(b);
}

std::uint8_t ExpectedTypeForDeviceCode(std::uint8_t deviceCode) {
    switch (deviceCode) {
        case 0:
            return 0;
        case 1:
        case 2:
            return 5;
        case 3:
            return 6;
        case 4:
            return 16;
        default:
            return 255;
    }
}

std::uint16_t ParamFileSerial(const ParamImage& image) {
    std::uint32_t value = 0;
    // The mask keeps the low four bits, so the character '7' (0x37) and the plain value 7 both
    // count as 7.
    for (std::size_t i = 0; i < 5; ++i) value = value * 10 + (image[kSerialDigits + i] & 0x0F);
    // Five digits can exceed 16 bits: 70000 becomes 4464.
    return static_cast<std::uint16_t>(value % 65536);
}

// After the point-to-point probe (txLen 2) byte 1 needs confirming and 0, 3 and 5 do not; after
// the network probe it is the reverse.
bool ParamChangesInterface(std::uint8_t interfaceByte, std::uint8_t txLen) {
    if (interfaceByte == kInterfaceOff) return true;
    if (txLen == 2) return interfaceByte == 1;  // found by the point-to-point probe
    return interfaceByte == 0 || interfaceByte == 3 || interfaceByte == 5;  // network probe
}

}  // namespace varnok
