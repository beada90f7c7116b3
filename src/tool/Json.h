#pragma once
#include <string>

namespace varnok::tool {

// A JSON string literal, quotes included; the text is UTF-8 and passes
// through, but for the characters JSON requires to be escaped.
std::string JsonString(const std::string& text);

}  // namespace varnok::tool
