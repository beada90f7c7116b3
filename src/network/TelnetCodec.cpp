/*
 * Turns outgoing bytes into Telnet form and takes the received stream apart again, one byte at a
 * time. The builders double 0xFF so that it cannot pass for a command. The decoder keeps its state
 * and the half-built event between calls to Feed, so a sequence may be cut anywhere. Data and
 * events go to separate lists, so their order relative to each other is not kept.
 */
#include "network/TelnetCodec.h"

namespace varnok::network {

using namespace telnet;

void AppendTelnetData(std::vector<std::uint8_t>& out, const std::uint8_t* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) {
        out.push_back(data[i]);
        if (data[i] == kIac) out.push_back(kIac);
    }
}

std::vector<std::uint8_t> OptionCommand(std::uint8_t verb, std::uint8_t option) {
    return {kIac, verb, option};
}

// Payload {1, 255} for option 44 becomes 255 250 44 1 255 255 255 240: the doubled 255 is data,
// the last pair ends the sequence.
std::vector<std::uint8_t> Subnegotiation(std::uint8_t option,
                                         const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> out{kIac, kSb};
    AppendTelnetData(out, &option, 1);
    AppendTelnetData(out, payload.data(), payload.size());
    out.push_back(kIac);
    out.push_back(kSe);
    return out;
}

void TelnetDecoder::AfterIac(std::uint8_t b, std::vector<std::uint8_t>& data,
                             std::vector<TelnetEvent>& events) {
    switch (b) {
        case kIac:
            data.push_back(kIac);
            state_ = State::Data;
            return;
        case kWill:
        case kWont:
        case kDo:
        case kDont:
            // The option byte is still to come, so the event is parked in pending_ and reported
            // only once Feed has read that byte.
            pending_ = TelnetEvent{TelnetEvent::Kind::Option, b, 0, {}};
            state_ = State::Option;
            return;
        case kSb:
            pending_ = TelnetEvent{TelnetEvent::Kind::Subnegotiation, kSb, 0, {}};
            state_ = State::SubOption;
            return;
        default:
            events.push_back(TelnetEvent{TelnetEvent::Kind::Command, b, 0, {}});
            state_ = State::Data;
            return;
    }
}

void TelnetDecoder::Feed(const std::uint8_t* bytes, std::size_t len,
                         std::vector<std::uint8_t>& data, std::vector<TelnetEvent>& events) {
    for (std::size_t i = 0; i < len; ++i) {
        const std::uint8_t b = bytes[i];
        switch (state_) {
            case State::Data:
                if (b == kIac) {
                    state_ = State::Iac;
                } else {
                    data.push_back(b);
                }
                break;
            case State::Iac:
                AfterIac(b, data, events);
                break;
            case State::Option:
                pending_.option = b;
                events.push_back(pending_);
                state_ = State::Data;
                break;
            case State::SubOption:
                pending_.option = b;
                state_ = State::SubPayload;
                break;
            case State::SubPayload:
                if (b == kIac) {
                    state_ = State::SubPayloadIac;
                } else if (pending_.payload.size() < kMaxPayload) {
                    pending_.payload.push_back(b);
                }
                break;
            case State::SubPayloadIac:
                if (b == kIac) {
                    if (pending_.payload.size() < kMaxPayload) pending_.payload.push_back(kIac);
                    state_ = State::SubPayload;
                    break;
                }
                // Must come before AfterIac, which may overwrite pending_. For IAC SB 44 1 IAC
                // WILL 0, the payload {1} is reported here, then WILL 0 as its own event.
                events.push_back(pending_);
                if (b == kSe) {
                    state_ = State::Data;
                } else {
                    AfterIac(b, data, events);
                }
                break;
        }
    }
}

}  // namespace varnok::network
