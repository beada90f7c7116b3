/*
 * Computes, checks and writes the check codes of the image layouts, which are told apart by length
 * alone. For a length that isn't its own a checker returns false, while the Seal functions and
 * ShortTableImage throw, in both cases before a byte is touched. Checking and sealing each spell
 * out the same ranges and positions, so a change to one must be made in the other, or a sealed
 * image fails its own check.
 */
#include "sim/ImageChecks.h"

#include <stdexcept>

#include "device/Crc.h"

namespace varnok::sim {

namespace {

// Check code of bytes first..last (numbered from 1).
std::uint16_t CodeOf(const std::vector<std::uint8_t>& image, std::size_t first, std::size_t last) {
    // Both ends count, hence the + 1: 244..258 starts at index 243 and is 15 bytes long.
    return CrcOf(image.data() + (first - 1), last - first + 1);
}

std::uint16_t InvertedCodeOf(const std::vector<std::uint8_t>& image, std::size_t first,
                             std::size_t last) {
    std::uint16_t crc = kCrcStart;
    // Each byte is inverted on its way into the code, so the image stays as it is and no copy is
    // needed.
    for (std::size_t k = first; k <= last; ++k)
        ComputeCRC(static_cast<std::uint8_t>(image[k - 1] ^ 0xFF), crc);
    return crc;
}

// Byte k (from 1).
std::uint8_t At(const std::vector<std::uint8_t>& image, std::size_t k) { return image[k - 1]; }
std::uint8_t& At(std::vector<std::uint8_t>& image, std::size_t k) { return image[k - 1]; }

// The two positions are passed separately because they need not be neighbours or in order: code A
// of a parameter image has its low byte at 50 and its high byte at 47.
bool CodeAt(const std::vector<std::uint8_t>& image, std::uint16_t code, std::size_t lowPos,
            std::size_t highPos) {
    return At(image, lowPos) == LowByte(code) && At(image, highPos) == HighByte(code);
}

void PutCode(std::vector<std::uint8_t>& image, std::uint16_t code, std::size_t lowPos,
             std::size_t highPos) {
    At(image, lowPos) = LowByte(code);
    At(image, highPos) = HighByte(code);
}

// Must come before CodeOf and PutCode, which index the image without a bounds check.
void RequireSize(const std::vector<std::uint8_t>& image, std::size_t size) {
    if (image.size() != size) throw std::invalid_argument("image has the wrong size");
}

}  // namespace

ImageKind KindOfLength(std::size_t length) {
    switch (length) {
        case kTableFileSize:
            return ImageKind::Table276;
        case kShortTableSize:
            return ImageKind::Table260;
        case kParamFileSize:
            return ImageKind::Param50;
        default:
            return ImageKind::Other;
    }
}

const char* KindName(ImageKind kind) {
    switch (kind) {
        case ImageKind::Table276:
            return "table-276";
        case ImageKind::Table260:
            return "table-260";
        case ImageKind::Param50:
            return "param-50";
        case ImageKind::Other:
            break;
    }
    return "other";
}

bool TableCodeOk(const std::vector<std::uint8_t>& image) {
    if (image.size() != kTableFileSize && image.size() != kShortTableSize) return false;
    return CodeAt(image, CodeOf(image, 1, 241), 242, 243);
}

bool TableParamsCodeOk(const std::vector<std::uint8_t>& image) {
    if (image.size() != kTableFileSize) return false;
    return CodeAt(image, CodeOf(image, 244, 274), 275, 276);
}

bool ShortParamsCodeOk(const std::vector<std::uint8_t>& image) {
    if (image.size() != kShortTableSize) return false;
    return CodeAt(image, CodeOf(image, 244, 258), 259, 260);
}

bool ParamCodeAOk(const std::vector<std::uint8_t>& image) {
    if (image.size() != kParamFileSize) return false;
    return CodeAt(image, CodeOf(image, 1, 46), 50, 47);
}

bool ParamCodeBOk(const std::vector<std::uint8_t>& image) {
    if (image.size() != kParamFileSize) return false;
    return CodeAt(image, InvertedCodeOf(image, 1, 46), 48, 49);
}

bool CheckCodesOk(const std::vector<std::uint8_t>& image) {
    switch (KindOfLength(image.size())) {
        case ImageKind::Table276:
            return TableCodeOk(image) && TableParamsCodeOk(image);
        case ImageKind::Table260:
            return TableCodeOk(image) && ShortParamsCodeOk(image);
        case ImageKind::Param50:
            return ParamCodeAOk(image) && ParamCodeBOk(image);
        case ImageKind::Other:
            break;
    }
    return false;
}

void SealTableFile(std::vector<std::uint8_t>& file) {
    RequireSize(file, kTableFileSize);
    // The two codes can be written in either order, since 242 and 243 lie in neither range.
    PutCode(file, CodeOf(file, 1, 241), 242, 243);
    PutCode(file, CodeOf(file, 244, 274), 275, 276);
}

void SealShortTable(std::vector<std::uint8_t>& image) {
    RequireSize(image, kShortTableSize);
    PutCode(image, CodeOf(image, 1, 241), 242, 243);
    PutCode(image, CodeOf(image, 244, 258), 259, 260);
}

void SealParamFile(std::vector<std::uint8_t>& file) {
    RequireSize(file, kParamFileSize);
    PutCode(file, CodeOf(file, 1, 46), 50, 47);
    PutCode(file, InvertedCodeOf(file, 1, 46), 48, 49);
}

std::vector<std::uint8_t> ShortTableImage(const std::vector<std::uint8_t>& file) {
    RequireSize(file, kTableFileSize);
    // Bytes 1..258 bring the table block along with its code at 242/243, right or wrong, so that
    // code is not computed again. The parameter code is, because its range now ends at 258 instead
    // of 274. The resize adds the two bytes that hold it.
    std::vector<std::uint8_t> image(file.begin(), file.begin() + 258);
    image.resize(kShortTableSize);
    PutCode(image, CodeOf(image, 244, 258), 259, 260);
    return image;
}

}  // namespace varnok::sim
