#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace varnok::sim {

// The images an instrument takes after its start reply, told apart by length.
enum class ImageKind {
    Table276,  // a whole table file
    Table260,  // the shortened table image of older type-1 instruments
    Param50,   // a parameter file
    Other,     // any other length; never accepted
};

inline constexpr std::size_t kTableFileSize = 276;
inline constexpr std::size_t kShortTableSize = 260;
inline constexpr std::size_t kParamFileSize = 50;

ImageKind KindOfLength(std::size_t length);
const char* KindName(ImageKind kind);

// Positions below are numbered from 1, as in the instrument's documentation;
// byte k of an image is at index k-1.
//
// Table image, 276 bytes: check code of 1..241 at 242 (low) / 243 (high),
// check code of 244..274 at 275 (low) / 276 (high).
// Shortened table image, 260 bytes: bytes 1..243 as in the file, check code
// of 244..258 at 259 (low) / 260 (high).
// Parameter image, 50 bytes: code A of 1..46 at 47 (high) / 50 (low); code B
// of the same bytes each XOR 0xFF at 48 (low) / 49 (high).
bool TableCodeOk(const std::vector<std::uint8_t>& image);        // 276 or 260: the table block
bool TableParamsCodeOk(const std::vector<std::uint8_t>& image);  // 276: parameter block
bool ShortParamsCodeOk(const std::vector<std::uint8_t>& image);  // 260: the 15 parameter bytes
bool ParamCodeAOk(const std::vector<std::uint8_t>& image);
bool ParamCodeBOk(const std::vector<std::uint8_t>& image);

// True when every check code of the image (judged by its length) is right.
bool CheckCodesOk(const std::vector<std::uint8_t>& image);

// Write the right check codes into an image of the given layout.
void SealTableFile(std::vector<std::uint8_t>& file);    // 276 bytes
void SealShortTable(std::vector<std::uint8_t>& image);  // 260 bytes (table block code too)
void SealParamFile(std::vector<std::uint8_t>& file);    // 50 bytes

// The 260-byte image that a table file becomes for an instrument that takes
// the shortened form.
std::vector<std::uint8_t> ShortTableImage(const std::vector<std::uint8_t>& file);

}  // namespace varnok::sim
