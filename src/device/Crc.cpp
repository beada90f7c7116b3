/*
 * Folds bytes into the check code bit by bit, without a lookup table.
 */
#include "device/Crc.h"

namespace varnok {

void ComputeCRC(std::uint8_t b, std::uint16_t& crc) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) {
        // Read before the shift, which drops this bit.
        const bool out = (crc & 1) != 0;
        crc >>= 1;
        if (out) crc ^= 0xA001;
    }
}

std::uint16_t CrcOf(const std::uint8_t* data, std::size_t len) {
    std::uint16_t crc = kCrcStart;
    for (std::size_t i = 0; i < len; ++i) ComputeCRC(data[i], crc);
    return crc;
}

}  // namespace varnok
