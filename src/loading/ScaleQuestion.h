#pragma once
#include <cstdint>
#include <string>

namespace varnok {

// 10 to the power d written out: "1" followed by d zeros (d may be up to 255,
// far beyond any integer type).
std::string PowerOfTenText(unsigned d);

// The question asked before a table load changes the instrument's scale:
// archived volumes grow when the file's scale byte is above the reference,
// shrink otherwise.
std::string ScaleQuestionText(std::uint8_t fileScale, std::uint8_t referenceScale);

}  // namespace varnok
