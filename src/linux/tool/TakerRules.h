#pragma once
#include <string>
#include <vector>

namespace varnok::tool {

// A udev rule line that names a USB vendor and product, as brltty's rules
// do to claim Braille displays (some of which use common serial adapters).
// True when the line has ATTRS{idVendor}=="vendor" and
// ATTRS{idProduct}=="product" (or ENV{PRODUCT} of the same pair); the IDs
// compare without regard to case. Comment lines never match.
bool RuleLineMatches(const std::string& line, const std::string& vendorId,
                     const std::string& productId);

struct RuleMatch {
    std::string file;
    int lineNo = 0;
};

// The first line of the brltty rules in the given folders (files whose
// name contains "brltty") that matches the adapter.
std::vector<RuleMatch> FindBrlttyRules(const std::vector<std::string>& folders,
                                       const std::string& vendorId, const std::string& productId);

}  // namespace varnok::tool
