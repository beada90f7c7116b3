#pragma once
#include <cstddef>
#include <cstdint>

namespace varnok {

// The instrument's check code: CRC-16/MODBUS (reflected polynomial 0xA001,
// start 0xFFFF, no final XOR). On the wire and in files its low byte comes first.
inline constexpr std::uint16_t kCrcStart = 0xFFFF;

// Folds one byte into the accumulator.
void ComputeCRC(std::uint8_t b, std::uint16_t& crc);

// Check code of a run of bytes, started from 0xFFFF.
std::uint16_t CrcOf(const std::uint8_t* data, std::size_t len);

inline std::uint8_t LowByte(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
inline std::uint8_t HighByte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }

}  // namespace varnok
