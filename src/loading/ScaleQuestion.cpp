/*
 * Builds the question about a change of scale, where the factor is ten to the power of the
 * difference.
 */
#include "loading/ScaleQuestion.h"

#include "loading/LoadTexts.h"

namespace varnok {

std::string PowerOfTenText(unsigned d) {
    std::string text(d + 1, '0');
    text.front() = '1';
    return text;
}

std::string ScaleQuestionText(std::uint8_t fileScale, std::uint8_t referenceScale) {
    // Larger minus smaller keeps the unsigned result from wrapping: 3 against 5 gives 2, hence
    // "100" after kTextScaleShrink.
    const unsigned d =
        fileScale > referenceScale ? fileScale - referenceScale : referenceScale - fileScale;
    const char* head = fileScale > referenceScale ? kTextScaleGrow : kTextScaleShrink;
    return head + PowerOfTenText(d) + kTextScaleTail;
}

}  // namespace varnok
