/*
 * Passes each port operation on to the layer below and works out from the calls how each port
 * fared. OpenPort starts an attempt and reports it at once if the port did not open. Otherwise the
 * sending and reading calls collect evidence in shared fields until Settle judges it, on a full
 * reply, at the close or in Finish.
 */
#include "tool/ProbeWatch.h"

#include "device/Crc.h"

namespace varnok::tool {

void ProbeWatch::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                          std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                          PortHandle& handle) {
    inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    if (!watching_) return;
    // Discovery tries every port with one probe before the next probe: a
    // port number that does not rise starts the next probe.
    if (portNo <= lastPortNo_) ++probeNo_;
    // Starting from 0, the first open stays in probe 1. With a single port, 3 followed by 3 does
    // not rise either and so starts probe 2.
    lastPortNo_ = portNo;
    current_ = PortAttempt{};
    current_.portNo = portNo;
    current_.probeNo = probeNo_;
    current_.openResult = result;
    sendFailed_ = false;
    replyLen_ = 0;
    switch (result) {
        case port_result::Ok:
            // No outcome yet: Settle gives it later, while the other results are reported below.
            open_ = true;
            return;
        case port_result::NoSuchPort:
            current_.outcome = PortOutcome::Missing;
            break;
        case port_result::Busy:
            current_.outcome = refusalOf_ ? refusalOf_(portNo) : PortOutcome::HeldByOther;
            break;
        default:
            current_.outcome = PortOutcome::NotUsable;
            break;
    }
    observer_.PortTried(current_);
}

bool ProbeWatch::SendAhead(PortHandle handle, std::uint8_t b) {
    const bool sent = inner_.SendAhead(handle, b);
    if (watching_ && !sent) sendFailed_ = true;
    return sent;
}

// A request of two bytes sets the expected reply to 8 bytes, any other to 11. ReadByte and Settle
// both measure against this.
void ProbeWatch::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    inner_.WriteBlock(handle, data, len);
    if (!watching_) return;
    // The request's length tells the length of its reply.
    replyLen_ = len == 2 ? 8 : 11;
}

void ProbeWatch::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    inner_.ReadByte(handle, b, result);
    if (!watching_ || !open_ || result != port_result::Ok) return;
    current_.reply.push_back(b);
    // A complete reply is settled at once, so that the port's line comes
    // before whatever follows its discovery.
    if (current_.reply.size() == replyLen_) Settle();
}

void ProbeWatch::Settle() {
    if (!open_) return;
    // Cleared before reporting, so the close that follows a full reply does not report the attempt
    // again.
    open_ = false;
    const std::size_t n = current_.reply.size();
    // A failed send outranks whatever was read, even a full reply.
    if (sendFailed_) {
        current_.outcome = PortOutcome::SendFailed;
    } else if (n == 0) {
        current_.outcome = PortOutcome::Silent;
    } else if (n < replyLen_) {
        current_.outcome = PortOutcome::ShortReply;
    } else {
        // The code covers all but the last two bytes and comes low byte first: in an 8-byte reply,
        // bytes 0 to 5 are covered, 6 is the low byte and 7 the high.
        const std::uint16_t crc = CrcOf(current_.reply.data(), n - 2);
        const bool right =
            current_.reply[n - 2] == LowByte(crc) && current_.reply[n - 1] == HighByte(crc);
        current_.outcome = right ? PortOutcome::Found : PortOutcome::WrongCode;
    }
    observer_.PortTried(current_);
}

void ProbeWatch::ClosePort(PortHandle handle) {
    inner_.ClosePort(handle);
    if (watching_) Settle();
}

void ProbeWatch::Finish() {
    if (watching_) Settle();
    watching_ = false;
}

}  // namespace varnok::tool
