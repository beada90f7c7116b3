/*
 * Prepares results as one-line JSON and copes with names that are not UTF-8. SequenceAt is the one
 * judge of valid bytes: IsUtf8 and TextValue both walk a text with it, PutName uses both of them,
 * and PrintJson writes the finished object.
 */
#include "tool/Output.h"

namespace varnok::tool {

namespace {

// The length of the valid UTF-8 sequence at text[i], or 0 when none starts
// there (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t SequenceAt(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    std::size_t n = 0;
    // Bounds of the second byte, narrowed below for four lead bytes: E0 80 would be overlong, ED
    // A0 a surrogate and F4 90 beyond U+10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;
        if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Must come before the later bytes are read; a sequence cut off by the end of the text counts
    // as invalid.
    if (i + n > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return n;
}

}  // namespace

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceAt(text, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

Json TextValue(const std::string& text) {
    if (IsUtf8(text)) return text;
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = SequenceAt(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            // Steps over one byte only, so valid text right after a bad byte is kept.
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

void PutName(Json& object, const std::string& key, const std::string& name) {
    object[key] = TextValue(name);
    if (IsUtf8(name)) return;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : name) {
        // Where char is signed, a byte of 0x80 or more would give a negative index without this
        // cast.
        const auto b = static_cast<unsigned char>(c);
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0x0F];
    }
    object[key + "_bytes"] = hex;
}

void PrintJson(std::FILE* out, const Json& result) {
    // With the default strict handler, dump throws on bytes that are not UTF-8.
    const std::string text = result.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
    std::fflush(out);
}

}  // namespace varnok::tool
