#pragma once
// What batch shows while its bench runs: at a terminal one line per meter
// redrawn in place, with the events scrolling above; otherwise one line per
// event.
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tool/BatchMatch.h"
#include "tool/BatchMeter.h"

namespace varnok::tool {

class BenchDisplay {
public:
    // live: redraw the meters' lines in place.
    BenchDisplay(std::FILE* human, bool live) : human_(human), live_(live) {}

    bool Live() const { return live_; }
    // An event line, shown at the next Show.
    void Event(const std::string& line) { events_.push_back(line); }
    // Writes the events since the last call and, when live, redraws the
    // meters' lines. The caller holds the bench's lock.
    void Show(const std::deque<std::unique_ptr<BenchMeter>>& meters,
              const std::vector<FolderFile>& files);

private:
    std::string LiveLine(const BenchMeter& m, const std::vector<FolderFile>& files) const;
    std::FILE* human_;
    bool live_;
    std::vector<std::string> events_;
    int drawnLines_ = 0;
};

}  // namespace varnok::tool
