#pragma once
#include <cstdio>
#include <string>

namespace varnok::posix {

// A lock file's text for a PID as the other serial programs write it: ten
// characters, right-aligned, and a newline.
inline std::string LockFileText(int pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
}

}  // namespace varnok::posix
