#pragma once
#include <cstdio>
#include <string>

namespace varnok::tool {

// printf-style formatting into a string of whatever length the text needs.
template <typename... Values>
std::string Format(const char* format, Values... values) {
    // Asked twice: once for the length, once to write.
    const int n = std::snprintf(nullptr, 0, format, values...);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, values...);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

}  // namespace varnok::tool
