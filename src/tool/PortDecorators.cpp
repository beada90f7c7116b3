#include "tool/PortDecorators.h"

#include "device/Crc.h"

namespace varnok::tool {

void OnePortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                          std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                          PortHandle& handle) {
    if (portNo != portNo_) {
        result = port_result::NoSuchPort;
        handle = InvalidPortHandle;
        return;
    }
    inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
}

TracingPortOps::TracingPortOps(PortOps& inner, Clock& clock, std::FILE* trace,
                               std::function<std::string(int)> deviceName)
    : ForwardingPortOps(inner),
      clock_(clock),
      trace_(trace),
      deviceName_(std::move(deviceName)),
      startUs_(clock.NowUs()) {}

void TracingPortOps::Line(const char* what, int value, const std::string& tail) {
    const std::uint64_t us = clock_.NowUs() - startUs_;
    std::fprintf(trace_, "%llu.%06llu %d %s", static_cast<unsigned long long>(us / 1000000),
                 static_cast<unsigned long long>(us % 1000000), portNo_, what);
    if (value >= 0) std::fprintf(trace_, " %02X", value);
    if (!tail.empty()) std::fprintf(trace_, " %s", tail.c_str());
    std::fputc('\n', trace_);
}

void TracingPortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                              std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                              PortHandle& handle) {
    inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    portNo_ = portNo;
    Line("open", -1, std::to_string(result) + " " + deviceName_(portNo));
}

void TracingPortOps::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    inner_.ReadByte(handle, b, result);
    if (result == port_result::Ok) {
        Line("<", b);
    } else {
        Line("<", -1, "none " + std::to_string(result));
    }
}

void TracingPortOps::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    Line(">", b);
    inner_.WriteByte(handle, b, result);
}

bool TracingPortOps::SendAhead(PortHandle handle, std::uint8_t b) {
    Line(">", b);
    return inner_.SendAhead(handle, b);
}

void TracingPortOps::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) Line(">", data[i]);
    inner_.WriteBlock(handle, data, len);
}

void TracingPortOps::ClosePort(PortHandle handle) {
    inner_.ClosePort(handle);
    Line("close");
    std::fflush(trace_);
}

void ProbeRecorder::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                             std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                             PortHandle& handle) {
    inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    if (!recording_) return;
    // Discovery tries every port with one probe before the next probe: a
    // port number that does not rise starts the next probe.
    if (portNo <= lastPortNo_) ++probeNo_;
    lastPortNo_ = portNo;
    current_ = PortAttempt{};
    current_.portNo = portNo;
    current_.probeNo = probeNo_;
    current_.openResult = result;
    sendFailed_ = false;
    replyLen_ = 0;
    switch (result) {
        case port_result::Ok:
            open_ = true;
            return;
        case port_result::NoSuchPort:
            current_.outcome = PortOutcome::Missing;
            break;
        case port_result::Busy:
            current_.outcome = PortOutcome::Held;
            break;
        default:
            current_.outcome = PortOutcome::NotUsable;
            break;
    }
    attempts_.push_back(current_);
    if (onAttempt) onAttempt(current_);
}

bool ProbeRecorder::SendAhead(PortHandle handle, std::uint8_t b) {
    const bool sent = inner_.SendAhead(handle, b);
    if (recording_ && !sent) sendFailed_ = true;
    return sent;
}

void ProbeRecorder::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    inner_.WriteBlock(handle, data, len);
    if (!recording_) return;
    // The request's length tells the length of its reply.
    replyLen_ = len == 2 ? 8 : 11;
}

void ProbeRecorder::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    inner_.ReadByte(handle, b, result);
    if (!recording_ || !open_ || result != port_result::Ok) return;
    current_.reply.push_back(b);
    // A complete reply is settled at once, so that the port's line comes
    // before whatever follows its discovery.
    if (current_.reply.size() == replyLen_) Settle();
}

void ProbeRecorder::Settle() {
    if (!open_) return;
    open_ = false;
    const std::size_t n = current_.reply.size();
    if (sendFailed_) {
        current_.outcome = PortOutcome::SendFailed;
    } else if (n == 0) {
        current_.outcome = PortOutcome::Silent;
    } else if (n < replyLen_) {
        current_.outcome = PortOutcome::ShortReply;
    } else {
        const std::uint16_t crc = CrcOf(current_.reply.data(), n - 2);
        const bool right =
            current_.reply[n - 2] == LowByte(crc) && current_.reply[n - 1] == HighByte(crc);
        current_.outcome = right ? PortOutcome::Found : PortOutcome::WrongCode;
    }
    attempts_.push_back(current_);
    if (onAttempt) onAttempt(current_);
}

void ProbeRecorder::ClosePort(PortHandle handle) {
    inner_.ClosePort(handle);
    if (recording_) Settle();
}

void ProbeRecorder::Finish() {
    Settle();
    recording_ = false;
}

std::optional<PortAttempt> ProbeRecorder::FoundAttempt() const {
    for (const PortAttempt& a : attempts_) {
        if (a.outcome == PortOutcome::Found) return a;
    }
    return std::nullopt;
}

void WriteCounter::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    inner_.WriteByte(handle, b, result);
    handle_ = handle;
    ++written_;
}

}  // namespace varnok::tool
