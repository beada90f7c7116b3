#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::tool {

// SHA-256 (FIPS 180-4) of a few hundred bytes at a time: what batch's record
// gives for the files and the bytes sent.
class Sha256 {
public:
    Sha256();
    void Add(const std::uint8_t* data, std::size_t size);
    // The digest as 64 lower-case hex digits; the object is then spent.
    std::string HexDigest();

private:
    void Block(const std::uint8_t* block);
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> pending_{};
    std::size_t pendingSize_ = 0;
    std::uint64_t totalSize_ = 0;
};

std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace varnok::tool
