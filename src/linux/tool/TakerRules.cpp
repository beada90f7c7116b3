/*
 * Looks through udev rule files for lines that claim a USB adapter by its vendor and product IDs.
 * FindBrlttyRules walks the folders and hands each line to RuleLineMatches, which pulls the quoted
 * values out with ValueOf and compares them in lower case. It is a plain text search: rules are
 * not evaluated, and nothing is kept between calls.
 */
#include "linux/tool/TakerRules.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <limits.h>
#include <stdlib.h>

#include "linux/serial/SystemFiles.h"

namespace varnok::tool {

using posix::FolderNames;
using posix::JoinPath;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The value of key=="value" in a rule line, lower-cased; empty when absent.
std::string ValueOf(const std::string& line, const std::string& key) {
    const auto at = line.find(key);
    if (at == std::string::npos) return {};
    auto pos = at + key.size();
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // Only a comparison counts: an assignment with a single "=" or a "!=" test gives empty. pos is
    // at most line.size() here, so compare cannot throw.
    if (line.compare(pos, 2, "==") != 0) return {};
    pos += 2;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '"') return {};
    const auto end = line.find('"', pos + 1);
    if (end == std::string::npos) return {};
    // For ATTRS{idVendor}=="0403" at the line's start, pos is 17 and end is 22, so four characters
    // from 18 are taken.
    return Lower(line.substr(pos + 1, end - pos - 1));
}

}  // namespace

bool RuleLineMatches(const std::string& line, const std::string& vendorId,
                     const std::string& productId) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') return false;
    const std::string vendor = Lower(vendorId);
    const std::string product = Lower(productId);
    if (ValueOf(line, "ATTRS{idVendor}") == vendor &&
        ValueOf(line, "ATTRS{idProduct}") == product) {
        return true;
    }
    // ENV{PRODUCT}=="403/6001/*": vendor and product without leading zeros.
    const std::string env = ValueOf(line, "ENV{PRODUCT}");
    if (env.empty()) return false;
    // "0403" becomes "403"; an ID of zeros only keeps one "0".
    auto trim = [](const std::string& id) {
        const auto nz = id.find_first_not_of('0');
        return nz == std::string::npos ? std::string("0") : id.substr(nz);
    };
    // The closing slash keeps product 6001 from matching 60010; whatever follows it is ignored.
    const std::string want = trim(vendor) + "/" + trim(product) + "/";
    return env.compare(0, want.size(), want) == 0;
}

std::vector<RuleMatch> FindBrlttyRules(const std::vector<std::string>& folders,
                                       const std::string& vendorId, const std::string& productId) {
    std::vector<RuleMatch> matches;
    std::vector<std::string> seen;
    for (const std::string& folder : folders) {
        // /lib is /usr/lib on most systems now: each real folder once.
        char real[PATH_MAX];
        if (realpath(folder.c_str(), real) == nullptr) continue;
        if (std::find(seen.begin(), seen.end(), real) != seen.end()) continue;
        seen.emplace_back(real);
        std::vector<std::string> names = FolderNames(folder);
        // Folder listings come in no fixed order; sorting keeps the matches in the same order on
        // every run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            if (name.find("brltty") == std::string::npos) continue;
            // A file that cannot be opened yields no lines and so no match.
            std::ifstream in(JoinPath(folder, name));
            std::string line;
            int lineNo = 0;
            while (std::getline(in, line)) {
                ++lineNo;
                if (RuleLineMatches(line, vendorId, productId)) {
                    matches.push_back({JoinPath(folder, name), lineNo});
                    // At most one match per file; the remaining files are still searched.
                    break;
                }
            }
        }
    }
    return matches;
}

}  // namespace varnok::tool
