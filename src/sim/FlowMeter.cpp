/*
 * Plays the instrument's side of the line, one received byte at a time. Receive gives a byte to
 * the request parser or, once a start has been answered as ready, to the image being collected;
 * Answer and FinishImage build the replies, and WithFaults spoils them as the configuration asks.
 * Bytes in both directions, exchanges and images are recorded for later inspection. After a
 * hang-up, bytes are neither answered nor logged.
 */
#include "sim/FlowMeter.h"

#include <algorithm>

#include "device/Crc.h"

namespace varnok::sim {

namespace {

bool OneOf(std::uint8_t v, std::initializer_list<std::uint8_t> set) {
    return std::find(set.begin(), set.end(), v) != set.end();
}

// Appends the check code of everything before it, low byte first.
void AppendCode(std::vector<std::uint8_t>& reply) {
    // Computed before either byte is appended, so the code does not cover itself: 0x1234 goes out
    // as 0x34, 0x12.
    const std::uint16_t crc = CrcOf(reply.data(), reply.size());
    reply.push_back(LowByte(crc));
    reply.push_back(HighByte(crc));
}

}  // namespace

FlowMeter::FlowMeter(MeterConfig config) : config_(std::move(config)) {}

bool FlowMeter::IsTableType() const { return OneOf(config_.type, {1, 2, 7, 8, 9, 10}); }

// How many data bytes make a whole image. A configured length wins over the type; type 1 has the
// full table only above version 70, so 70 gives the short one and 71 the full one. Zero means that
// no start is answered.
std::size_t FlowMeter::DataLength() const {
    if (config_.dataLength) return *config_.dataLength;
    if (IsTableType()) {
        const bool fullImage = config_.version > 70 || OneOf(config_.type, {2, 7, 8, 9, 10});
        return fullImage ? kTableFileSize : kShortTableSize;
    }
    if (OneOf(config_.type, {0, 5, 6, 11, 16})) return kParamFileSize;
    return 0;
}

std::vector<std::uint8_t> FlowMeter::IdentificationReply() const {
    const auto& s = config_.serial;
    std::vector<std::uint8_t> reply{config_.type, config_.version, s[0], s[1], s[2], s[3]};
    AppendCode(reply);
    return reply;
}

std::vector<std::uint8_t> FlowMeter::NetworkReply() const {
    std::vector<std::uint8_t> reply(config_.networkHead.begin(), config_.networkHead.end());
    reply.push_back(config_.type);
    reply.push_back(config_.version);
    reply.insert(reply.end(), config_.serial.begin(), config_.serial.end());
    AppendCode(reply);
    return reply;
}

std::vector<std::uint8_t> FlowMeter::StateReply() const {
    std::vector<std::uint8_t> reply(config_.stateHead.begin(), config_.stateHead.end());
    reply.push_back(config_.scale);
    AppendCode(reply);
    return reply;
}

// The faults apply in this order and can add up: an 8-byte identification cut to 3 with 2 extra
// bytes goes out as 5, and vanishing after 4 then leaves 4.
std::vector<std::uint8_t> FlowMeter::WithFaults(Reply which, std::vector<std::uint8_t> reply) {
    if (config_.badCrcOn == which && reply.size() >= 2 &&
        (which == Reply::Identification || which == Reply::State)) {
        reply[reply.size() - 2] ^= 0xFF;  // the check code's low byte
    }
    if (config_.cutShortOn == which && reply.size() > config_.cutShortAfter) {
        reply.resize(config_.cutShortAfter);
    }
    if (config_.extraOn == which) {
        reply.insert(reply.end(), config_.extraBytes.begin(), config_.extraBytes.end());
    }
    if (config_.vanishOn == which) {
        if (reply.size() > config_.vanishAfter) reply.resize(config_.vanishAfter);
        // This reply is still returned, as Receive looks at the flag only when the next byte
        // comes.
        hungUp_ = true;
        inData_ = false;
    }
    if (config_.floodAfter == which) floodStarted_ = true;
    return reply;
}

bool FlowMeter::Flooding() const {
    if (hungUp_ || !config_.floodAfter) return false;
    // Reply::None floods from the beginning; another value waits until WithFaults has passed that
    // reply.
    return *config_.floodAfter == Reply::None || floodStarted_;
}

bool FlowMeter::AnswersStart(Exchange request) const {
    if (DataLength() == 0) return false;
    if (request == Exchange::Start) return config_.answersPointToPoint;
    // Table loads speak point-to-point only; a table instrument ignores the
    // network start.
    return config_.answersNetwork && !IsTableType();
}

std::vector<std::uint8_t> FlowMeter::Answer(Exchange request) {
    switch (request) {
        case Exchange::Identify:
            if (!config_.answersPointToPoint) return {};
            return WithFaults(Reply::Identification, IdentificationReply());
        case Exchange::NetworkIdentify:
            if (!config_.answersNetwork) return {};
            return WithFaults(Reply::Identification, NetworkReply());
        case Exchange::State:
        case Exchange::StateFlagged:
            if (!config_.answersPointToPoint) return {};
            return WithFaults(Reply::State, StateReply());
        case Exchange::Start:
        case Exchange::NetworkStart: {
            if (!AnswersStart(request)) return {};
            // Another start reply is sent too, but opens no data phase: the next byte goes to the
            // parser again.
            if (config_.startReply == kStartReady) {
                inData_ = true;
                data_.clear();
                // Zero has to be caught here, since Receive compares the count only after storing
                // a byte and would hang up one byte late.
                if (config_.hangUpAfterDataBytes && *config_.hangUpAfterDataBytes == 0) {
                    // The start reply still goes out; then the instrument is gone.
                    hungUp_ = true;
                    inData_ = false;
                }
            }
            return WithFaults(Reply::Start, {config_.startReply});
        }
        case Exchange::Data:
            break;
    }
    return {};
}

std::vector<std::uint8_t> FlowMeter::FinishImage() {
    inData_ = false;
    const bool ok = CheckCodesOk(data_);
    images_.push_back({data_, KindOfLength(data_.size()), ok});
    data_.clear();
    // The image is already recorded with its verdict, even when no final reply follows.
    if (config_.silentAfterStart) return {};
    // A configured final reply replaces the one sent, not the verdict kept with the image.
    const std::uint8_t final = config_.finalReply.value_or(ok ? kFinalAccepted : kFinalRefused);
    return WithFaults(Reply::Final, {final});
}

std::vector<std::uint8_t> FlowMeter::Receive(std::uint8_t byte, std::uint64_t timeUs) {
    if (hungUp_) return {};
    log_.push_back({timeUs, Direction::In, byte});

    // Checked before the byte is used, so that it starts a new request instead of continuing the
    // old one. With a limit of 1000, a gap of 1000 keeps the state and 1001 resets it. Times must
    // not run backwards: the unsigned difference would become huge.
    if (config_.idleResetUs != 0 && haveLastByte_ && timeUs - lastByteUs_ > config_.idleResetUs) {
        LineReset();
    }
    haveLastByte_ = true;
    lastByteUs_ = timeUs;

    std::vector<std::uint8_t> reply;
    Exchange exchange = Exchange::Data;
    if (inData_) {
        data_.push_back(byte);
        // Comes before the length check: a limit equal to the image length hangs up with no image
        // recorded and no final reply.
        if (config_.hangUpAfterDataBytes && data_.size() >= *config_.hangUpAfterDataBytes) {
            hungUp_ = true;
            inData_ = false;
            return {};
        }
        // Only the byte that completes the image goes on to be recorded as a Data exchange.
        if (data_.size() < DataLength()) return {};
        reply = FinishImage();
    } else {
        const std::optional<Exchange> request = parser_.Feed(byte);
        if (!request) return {};
        exchange = *request;
        if (!config_.silent) reply = Answer(exchange);
    }
    // A silent meter answers nothing, overrides included (and so never
    // reaches a data phase).
    const auto o = config_.answerOverride.find(exchange);
    // The override replaces the bytes only, after WithFaults; what Answer or FinishImage did to
    // the state stays, such as an opened data phase.
    if (!config_.silent && o != config_.answerOverride.end()) reply = o->second;
    // An exchange counts as answered by what is really sent, so a reply cut to nothing or an empty
    // override counts as unanswered.
    exchanges_.push_back({exchange, timeUs, !reply.empty()});
    for (std::uint8_t b : reply) log_.push_back({timeUs, Direction::Out, b});
    return reply;
}

// Drops a half-received request or image. A hang-up, a started flood and the records stay.
void FlowMeter::LineReset() {
    parser_.Reset();
    inData_ = false;
    data_.clear();
}

std::vector<std::uint8_t> FlowMeter::Received() const {
    std::vector<std::uint8_t> bytes;
    for (const LogEntry& e : log_) {
        if (e.dir == Direction::In) bytes.push_back(e.byte);
    }
    return bytes;
}

std::vector<std::uint8_t> FlowMeter::Sent() const {
    std::vector<std::uint8_t> bytes;
    for (const LogEntry& e : log_) {
        if (e.dir == Direction::Out) bytes.push_back(e.byte);
    }
    return bytes;
}

std::vector<Exchange> FlowMeter::ExchangeKinds() const {
    std::vector<Exchange> kinds;
    for (const ExchangeRecord& r : exchanges_) kinds.push_back(r.exchange);
    return kinds;
}

// Leaves the parser and a data phase in progress alone, so an image begun before this call can
// still be completed.
void FlowMeter::ClearRecords() {
    log_.clear();
    images_.clear();
    exchanges_.clear();
}

}  // namespace varnok::sim
