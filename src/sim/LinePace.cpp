/*
 * Gives each byte its moment on the line from two running times, one for each direction, and keeps
 * outgoing bytes in a queue until TakeDue finds them due.
 */
#include "sim/LinePace.h"

#include <algorithm>

namespace varnok::sim {

namespace {
constexpr std::uint64_t kBitsPerByte = 11;  // start, 8 data, 2 stop
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;
}  // namespace

std::uint64_t LinePace::ByteNs() const {
    // Half the divisor is added to round to the nearest nanosecond: 9600 baud gives 1145833.
    return baud_ == 0 ? 0 : (kBitsPerByte * kNsPerSecond + baud_ / 2) / baud_;
}

std::uint64_t LinePace::Arrival(std::uint64_t nowNs) {
    // Bytes read together share nowNs, so each starts where the one before ended; after a pause,
    // nowNs is the later.
    lastInNs_ = std::max(nowNs, lastInNs_) + ByteNs();
    return lastInNs_;
}

void LinePace::Send(const std::vector<std::uint8_t>& bytes, std::uint64_t notBeforeNs,
                    std::string logLine) {
    std::uint64_t at = std::max(notBeforeNs, lastOutNs_);
    for (const std::uint8_t b : bytes) {
        at += ByteNs();
        queue_.push_back({b, at, std::move(logLine)});
        // A moved-from string has no certain content; clearing it leaves the line on the first
        // byte only.
        logLine.clear();
    }
    lastOutNs_ = at;
}

std::vector<std::uint8_t> LinePace::TakeDue(std::uint64_t nowNs,
                                            std::vector<std::string>& logLines) {
    std::vector<std::uint8_t> due;
    while (!queue_.empty() && queue_.front().dueNs <= nowNs) {
        if (!queue_.front().logLine.empty()) logLines.push_back(queue_.front().logLine);
        due.push_back(queue_.front().byte);
        queue_.pop_front();
    }
    return due;
}

void LinePace::PutBack(const std::vector<std::uint8_t>& bytes, std::size_t from,
                       std::uint64_t nowNs) {
    // Runs backwards because each push_front goes before the last.
    for (std::size_t i = bytes.size(); i > from; --i) {
        queue_.push_front({bytes[i - 1], nowNs, {}});
    }
}

std::optional<std::uint64_t> LinePace::NextDue() const {
    if (queue_.empty()) return std::nullopt;
    return queue_.front().dueNs;
}

void LinePace::DropQueued() { queue_.clear(); }

}  // namespace varnok::sim
