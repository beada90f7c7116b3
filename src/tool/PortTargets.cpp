/*
 * Turns the --port values into one list of targets without repeats. Each value is a number, "all"
 * or a device name, and the first one that cannot be resolved ends the work with nullopt and a
 * reason. Sorting and numbering wait until the whole list is gathered, because both depend on
 * which targets have a scanned number.
 */
#include "tool/PortTargets.h"

#include <algorithm>
#include <cstdlib>

#include "tool/Language.h"

namespace varnok::tool {

namespace {

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds a target unless it is there already (the same number, or the same
// name given twice).
void AddTarget(std::vector<PortTarget>& targets, PortTarget t) {
    // A scanned number is compared by number alone, so "3" and a device name resolved to port 3
    // make one target.
    const bool known = std::any_of(targets.begin(), targets.end(), [&](const PortTarget& k) {
        return IsScannedPortNo(t.portNo) ? k.portNo == t.portNo : k.name == t.name;
    });
    if (!known) targets.push_back(std::move(t));
}

}  // namespace

std::optional<std::vector<PortTarget>> TargetsOf(const Options& o, Environment& env,
                                                 std::string& error) {
    std::vector<PortTarget> targets;
    std::unique_ptr<PortLayer> window;  // names the window's numbers
    for (const std::string& given : o.ports) {
        if (AllDigits(given)) {
            // Opened at the first number and kept for the later ones; names alone never open it.
            if (!window) window = env.openPorts(std::nullopt);
            const int n = std::atoi(given.c_str());
            AddTarget(targets, {n, window->NameOf(n)});
        } else if (given == "all") {
            if (!env.everyPort) {
                error = Tr("this system does not list its serial ports",
                           "эта система не перечисляет свои последовательные порты");
                return std::nullopt;
            }
            for (PortTarget& t : env.everyPort()) AddTarget(targets, std::move(t));
        } else {
            std::optional<PortTarget> t;
            if (env.portNamed) {
                t = env.portNamed(given, error);
            } else {
                error = Tr("this system takes only the port numbers 1 to 16",
                           "эта система принимает только номера портов 1 - 16");
            }
            if (!t) {
                error.insert(0, given + ": ");
                return std::nullopt;
            }
            AddTarget(targets, std::move(*t));
        }
    }
    // The window's numbers first, in their order; then the others, as given,
    // each a number of its own above the window's.
    std::stable_sort(targets.begin(), targets.end(), [](const PortTarget& a, const PortTarget& b) {
        const bool aScanned = IsScannedPortNo(a.portNo);
        const bool bScanned = IsScannedPortNo(b.portNo);
        // Two unscanned ports compare as equal, so the stable sort keeps them as given.
        if (aScanned != bScanned) return aScanned;
        return aScanned && a.portNo < b.portNo;
    });
    // Values "5", an unscanned device and "2" come out as 2, 5 and 17. Numbering before the sort
    // would follow the unsorted order.
    int next = kLastPortNo + 1;
    for (PortTarget& t : targets) {
        if (!IsScannedPortNo(t.portNo)) t.portNo = next++;
    }
    return targets;
}

}  // namespace varnok::tool
