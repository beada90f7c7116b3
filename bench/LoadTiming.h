#pragma once
// What both editions' load benchmarks share: a window that picks the file at
// once and notes when the load reports completion, and the timed loop that
// prints the median beside the floor of the load's two 50 ms pauses.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "device/UserInterface.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"

namespace varnok::bench {

using Clock = std::chrono::steady_clock;

// Picks the given file at once and notes when the load reports completion.
class TimingUi : public UserInterface {
public:
    std::string file;
    std::string text;
    Clock::time_point doneAt{};

    void SetStatus(const std::string& t, std::optional<StatusColour>) override {
        text = t;
        if (t == kTextDone) doneAt = Clock::now();
    }
    void Repaint() override {}
    void SetLoadEnabled(bool) override {}
    void SetBusyCursor(bool) override {}
    Answer Ask(const std::string&) override { return Answer::Yes; }
    bool ChooseFile(std::string& path) override {
        path = file;
        return true;
    }
    void ShowFileError(const std::string& t) override { text = t; }
};

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Runs `rounds` loads of ui.file, each after a discovery (as at start-up: the
// click finds the link connected), and prints one line for them. False, with
// a message, when a discovery or a load does not succeed.
inline bool TimeLoads(const char* name, Loader& loader, TimingUi& ui, int rounds) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        loader.Connection();
        if (!loader.Link().Connected) {
            std::fprintf(stderr, "%s: no instrument found (%s)\n", name, ui.text.c_str());
            return false;
        }
        ui.doneAt = {};
        const auto clicked = Clock::now();
        loader.Load();
        if (ui.doneAt == Clock::time_point{}) {
            std::fprintf(stderr, "%s: load did not complete: %s\n", name, ui.text.c_str());
            return false;
        }
        ms.push_back(std::chrono::duration<double, std::milli>(ui.doneAt - clicked).count());
    }
    constexpr double kFloorMs = 100.0;  // two pauses of more than 50 ms
    const double median = Median(ms);
    std::printf(
        "%-26s median %7.2f ms  floor %6.1f ms  over floor %6.2f ms  (target <= 10 ms: %s)  min "
        "%.2f  max %.2f\n",
        name, median, kFloorMs, median - kFloorMs, median - kFloorMs <= 10.0 ? "met" : "MISSED",
        *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
    return true;
}

}  // namespace varnok::bench
