#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "sim/RequestParser.h"

namespace varnok::sim {

// The replies of the instrument that a fault can be put on.
enum class Reply {
    None,
    Identification,  // the point-to-point and the network identification reply
    State,           // the 11-byte state reply
    Start,           // the one-byte answer to a start request
    Final,           // the one-byte answer after the data
};

// Answer after the data when the image's check codes are wrong (0x30 means
// the load was accepted).
inline constexpr std::uint8_t kFinalAccepted = 0x30;
inline constexpr std::uint8_t kFinalRefused = 0x3F;
inline constexpr std::uint8_t kStartReady = 0x55;

// Everything that makes one simulated instrument: its identity, the
// protocols it speaks and the faults it shows.
struct MeterConfig {
    std::uint8_t type = 7;
    std::uint8_t version = 41;
    std::array<std::uint8_t, 4> serial{0x39, 0x30, 0x31, 0x32};  // s0..s3
    std::uint8_t scale = 0;                                      // byte 9 of the state reply

    bool answersPointToPoint = true;
    bool answersNetwork = false;

    // Bytes 1 to 3 of the network identification reply: address, function
    // code and the count of data bytes that follow.
    std::array<std::uint8_t, 3> networkHead{0x01, 0x65, 0x06};
    // Bytes 1 to 8 of the state reply.
    std::array<std::uint8_t, 8> stateHead{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

    // Number of data bytes taken after the start reply. Unset: decided by
    // type and version (see FlowMeter::DataLength).
    std::optional<std::size_t> dataLength;

    // --- faults ---
    bool silent = false;           // answers nothing at all (still listens and logs)
    Reply badCrcOn = Reply::None;  // Identification or State: the check code's low byte is inverted
    Reply cutShortOn = Reply::None;  // that reply stops after cutShortAfter bytes
    std::size_t cutShortAfter = 0;
    std::uint8_t startReply =
        kStartReady;  // anything but 0x55 means "not ready": no data phase follows
    // Unset: 0x30 when the image's check codes are right, 0x3F otherwise.
    std::optional<std::uint8_t> finalReply;
    bool silentAfterStart =
        false;  // answers the start request, takes the data, never answers after it
    // After this many data bytes the instrument disappears from the line
    // (0: right after its start reply).
    std::optional<std::size_t> hangUpAfterDataBytes;
    // A half-received request or data phase is forgotten after this much
    // silence on the line (0: never). The program never pauses this long
    // inside an exchange; the pause lets a meter recover from an aborted load
    // when nobody tells it that the port was closed.
    std::uint64_t idleResetUs = 2'000'000;

    // Reply R is followed by these bytes, which belong to no reply.
    Reply extraOn = Reply::None;
    std::vector<std::uint8_t> extraBytes;
    // Reply R stops after vanishAfter bytes and the instrument disappears
    // from the line, as when its cable is pulled in the middle of a reply.
    Reply vanishOn = Reply::None;
    std::size_t vanishAfter = 0;
    // The instrument sends floodByte without end: from the start when set to
    // Reply::None, otherwise once reply R has gone out. It still hears and
    // answers requests in between.
    std::optional<Reply> floodAfter;
    std::uint8_t floodByte = 0xA5;

    // The bytes sent in answer to a request, in place of the instrument's own
    // reply and its faults (for Exchange::Data: the answer after the data).
    // Whether a start request is followed by a data phase still depends on
    // startReply only.
    std::map<Exchange, std::vector<std::uint8_t>> answerOverride;
};

}  // namespace varnok::sim
