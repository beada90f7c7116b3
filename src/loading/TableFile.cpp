/*
 * Works on a table file already read into memory: its two blocks are compared with their stored
 * codes, its serial number is decoded, and its image is cut down for instruments that do not take
 * all 276 bytes.
 */
#include "loading/TableFile.h"

#include <algorithm>

#include "device/Crc.h"

namespace varnok {

using namespace table_layout;

namespace {

bool CodeMatches(const TableImage& image, std::size_t from, std::size_t len, std::size_t low,
                 std::size_t high) {
    const std::uint16_t crc = CrcOf(image.data() + from, len);
    return image[low] == LowByte(crc) && image[high] == HighByte(crc);
}

}  // namespace

bool TableBlockCodeOk(const TableImage& image) {
    return CodeMatches(image, 0, kTableBlockLen, kTableCodeLow, kTableCodeHigh);
}

bool ParamBlockCodeOk(const TableImage& image) {
    return CodeMatches(image, kParamBlock, kParamBlockLen, kParamCodeLow, kParamCodeHigh);
}

std::uint16_t TableFileSerial(const TableImage& image, std::uint8_t devType) {
    const std::uint8_t fs0 = image[kSerial], fs1 = image[kSerial + 1];
    const std::uint8_t fs2 = image[kSerial + 2], fs3 = image[kSerial + 3];
    // The file chooses its reading by its fourth serial byte (the instrument's
    // reply is read by its third).
    if (fs3 == 0 || devType == 8) return static_cast<std::uint16_t>(fs0 + 256 * fs1);
    // Just the low four bits of each byte count, so ASCII digits and plain digit values read
    // alike: 0x31 0x32 0x33 0x34 gives 1234.
    return static_cast<std::uint16_t>((fs0 & 0x0F) * 1000 + (fs1 & 0x0F) * 100 + (fs2 & 0x0F) * 10 +
                                      (fs3 & 0x0F));
}

bool IsFullImageInstrument(std::uint8_t devType, std::uint8_t devVersion) {
    return devVersion > 70 || devType == 2 || devType == 7 || devType == 8 || devType == 9 ||
           devType == 10;
}

ShortTableImage MakeShortImage(const TableImage& image) {
    ShortTableImage out{};
    const int keep = kParamBlock + kShortParamLen;  // bytes 1..258
    std::copy(image.begin(), image.begin() + keep, out.begin());
    // The code stored in the file covers 31 parameter bytes, not these 15, so a new one goes to
    // indexes 258 and 259, the last two of the image. The table block's code is copied unchanged.
    const std::uint16_t crc = CrcOf(image.data() + kParamBlock, kShortParamLen);
    out[keep] = LowByte(crc);
    out[keep + 1] = HighByte(crc);
    return out;
}

}  // namespace varnok
