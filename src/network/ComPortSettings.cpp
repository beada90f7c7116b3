/*
 * Turns line settings into RFC 2217 commands and judges the server's answers to them. For builds
 * the list of expected values, Requests sends that list followed by the control commands, and Take
 * compares each answer with the same list. Control answers carry no hint of which request they
 * belong to, so TakeControl relies on their order. The first mismatch is kept as the failure, and
 * from then on Confirmed stays false.
 */
#include "network/ComPortSettings.h"

#include <string>

#include "network/TelnetCodec.h"

namespace varnok::network {

using namespace comport;

namespace {

// Puts a value into words for failure messages. Four bytes are read as one number, high byte
// first, so 0 0 37 128 becomes 9600; other lengths are listed byte by byte.
std::string Bytes(const std::vector<std::uint8_t>& value) {
    if (value.size() == 4) {
        const std::uint32_t n = (std::uint32_t{value[0]} << 24) | (std::uint32_t{value[1]} << 16) |
                                (std::uint32_t{value[2]} << 8) | value[3];
        return std::to_string(n);
    }
    std::string text;
    for (const std::uint8_t b : value) {
        if (!text.empty()) text += ' ';
        text += std::to_string(b);
    }
    return text.empty() ? "nothing" : text;
}

// The protocol's codes start at 1 because 0 asks for the parity in force, so even parity, 2 here,
// is sent as 3.
std::optional<std::uint8_t> ParityCode(std::uint8_t parity) {
    if (parity > 4) return std::nullopt;
    return static_cast<std::uint8_t>(parity + 1);  // none, odd, even, mark, space
}

// The protocol numbers two stop bits 2 and one and a half 3, so the codes do not follow the order
// of the input.
std::optional<std::uint8_t> StopCode(std::uint8_t stopBits) {
    switch (stopBits) {
        case 0:
            return 1;
        case 1:
            return 3;  // one and a half
        case 2:
            return 2;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<ComPortSettings> ComPortSettings::For(std::uint32_t baud, std::uint8_t byteSize,
                                                    std::uint8_t stopBits, std::uint8_t parity,
                                                    std::string& why) {
    const auto parityCode = ParityCode(parity);
    const auto stopCode = StopCode(stopBits);
    // A speed of 0 must be refused here: on the wire it would ask for the current speed instead of
    // setting one.
    if (baud == 0 || byteSize < 5 || byteSize > 8 || !parityCode || !stopCode) {
        why = "the line settings cannot be expressed for a network serial port";
        return std::nullopt;
    }
    ComPortSettings s;
    s.frame_ = {
        {kSetBaudRate,
         {static_cast<std::uint8_t>(baud >> 24), static_cast<std::uint8_t>(baud >> 16),
          static_cast<std::uint8_t>(baud >> 8), static_cast<std::uint8_t>(baud)},
         "the speed",
         false},
        {kSetDataSize, {byteSize}, "the data bits", false},
        {kSetParity, {*parityCode}, "the parity", false},
        {kSetStopSize, {*stopCode}, "the stop bits", false},
    };
    return s;
}

std::vector<std::uint8_t> ComPortSettings::Requests() const {
    std::vector<std::uint8_t> out;
    const auto add = [&out](std::uint8_t command, const std::vector<std::uint8_t>& value) {
        std::vector<std::uint8_t> payload{command};
        payload.insert(payload.end(), value.begin(), value.end());
        const auto sb = Subnegotiation(telnet::kOptionComPort, payload);
        out.insert(out.end(), sb.begin(), sb.end());
    };
    for (const Setting& s : frame_) add(s.command, s.value);
    for (const std::uint8_t control :
         {kControlNoFlow, kControlDtrOn, kControlRtsOn, kControlAskFlow}) {
        add(kSetControl, {control});
    }
    return out;
}

void ComPortSettings::Fail(const Setting& s, const std::vector<std::uint8_t>& got) {
    // Later mismatches are often consequences of the first, so the first reason is the one kept.
    if (!failure_.empty()) return;
    failure_ = std::string("the server set ") + s.name + " to " + Bytes(got) + " instead of " +
               Bytes(s.value);
}

void ComPortSettings::TakeControl(std::uint8_t value) {
    // The answers to "no flow control" and to the closing question can both be 1. This flag tells
    // them apart: the first 1 sets it, and a later 1 counts as the answer to the question.
    if (!flowConfirmed_) {
        // The first answer is the one to "no flow control".
        if (value == kControlNoFlow) {
            flowConfirmed_ = true;
        } else if (failure_.empty()) {
            failure_ = "the server refused to switch flow control off (it answered " +
                       std::to_string(value) + ")";
        }
        return;
    }
    switch (value) {
        // DTR and RTS confirmations are accepted but not recorded, since Confirmed does not wait
        // for them.
        case kControlDtrOn:
        case kControlRtsOn:
            return;
        case kControlDtrOff:
            if (failure_.empty()) failure_ = "the server refused to raise DTR";
            return;
        case kControlRtsOff:
            if (failure_.empty()) failure_ = "the server refused to raise RTS";
            return;
        case kControlNoFlow:
            askConfirmed_ = true;
            return;
        default:
            if (failure_.empty()) {
                failure_ =
                    "the server reports flow control " + std::to_string(value) + " instead of none";
            }
            return;
    }
}

void ComPortSettings::Take(const std::vector<std::uint8_t>& payload) {
    // Server answers lie above 100, so 101 becomes command 1, the speed. Notifications 106 and 107
    // become 6 and 7, which match no setting and fall through the loop below.
    if (payload.empty() || payload[0] <= kServerReply) return;
    const auto command = static_cast<std::uint8_t>(payload[0] - kServerReply);
    const std::vector<std::uint8_t> value(payload.begin() + 1, payload.end());
    if (command == kSetControl) {
        if (value.size() == 1) {
            TakeControl(value[0]);
        } else if (failure_.empty()) {
            failure_ = "the server answered a flow control setting with " + Bytes(value);
        }
        return;
    }
    for (Setting& s : frame_) {
        // A setting once confirmed is closed: a repeated or differing answer to it later changes
        // nothing.
        if (s.command != command || s.confirmed) continue;
        // The whole value is compared, so an answer of the wrong length is a mismatch too.
        if (value == s.value) {
            s.confirmed = true;
        } else {
            Fail(s, value);
        }
        return;
    }
}

bool ComPortSettings::Confirmed() const {
    if (!failure_.empty() || !flowConfirmed_ || !askConfirmed_) return false;
    for (const Setting& s : frame_) {
        if (!s.confirmed) return false;
    }
    return true;
}

std::string ComPortSettings::Unconfirmed() const {
    std::string text;
    const auto add = [&text](const char* name) {
        if (!text.empty()) text += ", ";
        text += name;
    };
    for (const Setting& s : frame_) {
        if (!s.confirmed) add(s.name);
    }
    // Either missing flow control answer is reported under the same name, once. With the speed
    // also open, the text is "the speed, the flow control".
    if (!flowConfirmed_ || !askConfirmed_) add("the flow control");
    return text;
}

}  // namespace varnok::network
