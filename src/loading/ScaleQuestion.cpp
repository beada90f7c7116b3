#include "loading/ScaleQuestion.h"

#include "loading/LoadTexts.h"

namespace varnok {

std::string PowerOfTenText(unsigned d) { return "1" + std::string(d, '0'); }

std::string ScaleQuestionText(std::uint8_t fileScale, std::uint8_t referenceScale) {
    const unsigned d =
        fileScale > referenceScale ? fileScale - referenceScale : referenceScale - fileScale;
    const char* head = fileScale > referenceScale ? kTextScaleGrow : kTextScaleShrink;
    return head + PowerOfTenText(d) + kTextScaleTail;
}

}  // namespace varnok
