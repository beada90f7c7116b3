#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace varnok::sim {

// The timing of a serial line at a given baud rate, as the simulator plays
// it on a pseudo-terminal (which has none): each byte takes 11 bit times on
// the line (a start bit, 8 data bits, 2 stop bits), one after the other, each
// way on its own. At 9600 baud that is about 1.15 ms a byte. Baud rate 0
// means no pacing: every byte is there the moment it was written.
//
// Times are nanoseconds of any one clock; the class reads no clock itself,
// so tests drive it in virtual time.
class LinePace {
public:
    explicit LinePace(unsigned baud = 0) : baud_(baud) {}

    unsigned Baud() const { return baud_; }
    bool Paced() const { return baud_ != 0; }
    // The time one byte takes on the line.
    std::uint64_t ByteNs() const;

    // A byte written by the program was read at nowNs: the moment its last
    // stop bit has arrived, after every byte written before it.
    std::uint64_t Arrival(std::uint64_t nowNs);

    // Bytes the instrument sends, no sooner than notBeforeNs (and after
    // everything queued before them). logLine, when not empty, is meant for
    // the log once the first of them has left.
    void Send(const std::vector<std::uint8_t>& bytes, std::uint64_t notBeforeNs,
              std::string logLine = {});
    // The bytes whose turn on the line has come by nowNs, in order; the log
    // lines that came due with them are added to logLines.
    std::vector<std::uint8_t> TakeDue(std::uint64_t nowNs, std::vector<std::string>& logLines);
    // Bytes TakeDue gave that the terminal did not take: first again.
    void PutBack(const std::vector<std::uint8_t>& bytes, std::size_t from, std::uint64_t nowNs);
    // When the next queued byte is due; none when nothing is queued.
    std::optional<std::uint64_t> NextDue() const;
    // When the last queued byte is due (or was, if the queue is empty: the
    // moment the line last fell quiet on the instrument's side).
    std::uint64_t QuietAt() const { return lastOutNs_; }
    // The line is gone: whatever was queued is lost.
    void DropQueued();

private:
    struct Outgoing {
        std::uint8_t byte;
        std::uint64_t dueNs;  // the moment the program can read it
        std::string logLine;
    };

    unsigned baud_;
    std::uint64_t lastInNs_ = 0;
    std::uint64_t lastOutNs_ = 0;
    std::deque<Outgoing> queue_;
};

}  // namespace varnok::sim
