// The timing of a paced line, in virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/LinePace.h"

namespace varnok::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint64_t kPaceMs = 1'000'000;

TEST(LinePace, ByteTimeIsElevenBitsAtTheBaudRate) {
    EXPECT_EQ(LinePace(9600).ByteNs(), 1'145'833u);  // about 1.15 ms
    EXPECT_EQ(LinePace(115200).ByteNs(), 95'486u);
    EXPECT_EQ(LinePace(0).ByteNs(), 0u);
    EXPECT_FALSE(LinePace(0).Paced());
}

TEST(LinePace, BytesWrittenAtOnceArriveOneAfterAnother) {
    LinePace pace(9600);
    const std::uint64_t start = 1000 * kPaceMs;
    // A table of 276 bytes written in one go crosses the line in 0.32 s.
    std::uint64_t last = 0;
    for (int i = 0; i < 276; ++i) last = pace.Arrival(start);
    EXPECT_EQ(last, start + 276 * std::uint64_t{1'145'833});
    // A byte written after the line fell quiet takes one byte time from then.
    EXPECT_EQ(pace.Arrival(2000 * kPaceMs), 2000 * kPaceMs + 1'145'833u);
}

TEST(LinePace, UnpacedBytesArriveWhenRead) {
    LinePace pace(0);
    EXPECT_EQ(pace.Arrival(5 * kPaceMs), 5 * kPaceMs);
    EXPECT_EQ(pace.Arrival(5 * kPaceMs), 5 * kPaceMs);
    std::vector<std::string> logLines;
    pace.Send({0x55}, 5 * kPaceMs);
    EXPECT_EQ(pace.TakeDue(5 * kPaceMs, logLines), Bytes{0x55});
}

TEST(LinePace, AnswerLeavesByteByByteNoSoonerThanAsked) {
    LinePace pace(9600);
    const std::uint64_t b = pace.ByteNs();
    std::vector<std::string> logLines;
    pace.Send({0x01, 0x02, 0x03}, 10 * kPaceMs, "three bytes");
    EXPECT_EQ(pace.NextDue(), 10 * kPaceMs + b);
    EXPECT_TRUE(pace.TakeDue(10 * kPaceMs + b - 1, logLines).empty());
    EXPECT_TRUE(logLines.empty());
    EXPECT_EQ(pace.TakeDue(10 * kPaceMs + 2 * b, logLines), (Bytes{0x01, 0x02}));
    EXPECT_EQ(logLines, std::vector<std::string>{"three bytes"});
    // A second answer queues behind the first even when asked for sooner.
    pace.Send({0x04}, 0);
    EXPECT_EQ(pace.QuietAt(), 10 * kPaceMs + 4 * b);
    EXPECT_EQ(pace.TakeDue(100 * kPaceMs, logLines), (Bytes{0x03, 0x04}));
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_FALSE(pace.NextDue().has_value());
}

TEST(LinePace, BytesTheTerminalDidNotTakeComeFirstAgain) {
    LinePace pace(9600);
    std::vector<std::string> logLines;
    pace.Send({0x01, 0x02, 0x03}, 0);
    pace.Send({0x04}, 0);
    const Bytes due = pace.TakeDue(3 * pace.ByteNs(), logLines);
    ASSERT_EQ(due, (Bytes{0x01, 0x02, 0x03}));
    pace.PutBack(due, 1, 5 * kPaceMs);  // only 0x01 went out
    EXPECT_EQ(pace.NextDue(), 5 * kPaceMs);
    EXPECT_EQ(pace.TakeDue(5 * kPaceMs, logLines), (Bytes{0x02, 0x03, 0x04}));
    pace.Send({0x05}, 0);
    ASSERT_TRUE(pace.NextDue().has_value());
    pace.DropQueued();
    EXPECT_FALSE(pace.NextDue().has_value());
}

}  // namespace
}  // namespace varnok::sim
