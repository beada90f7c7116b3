/*
 * Holds the steps that loads share: sending bytes, collecting replies and ending the load.
 * AbortLoad and FinishLoad both end the link, close the file and set outcome together with its
 * status text, so a caller must stop using the link and the file after either one.
 */
#include "loading/LoadContext.h"

namespace varnok {

void LoadContext::AbortLoad(LoadOutcome failure) {
    EndLink(link, port);
    file.Close();
    outcome = failure;
    ui.StatusShow(StatusTextOf(failure), StatusColour::Red);
}

int LoadContext::ReadReply(std::uint8_t* buf, int n) {
    for (int i = 0; i < n; ++i) {
        PortResult result = 0;
        port.ReadByte(link.PortHandle, buf[i], result);
        // i counts the bytes stored before the failure: when the third of five reads fails, the
        // result is 2.
        if (result != port_result::Ok) return i;
    }
    return n;
}

void LoadContext::SendImage(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        PortResult ignored = 0;
        port.WriteByte(link.PortHandle, data[i], ignored);
    }
}

void LoadContext::FinishLoad(LoadOutcome lost) {
    constexpr std::uint8_t kAccepted = 0x30;
    std::uint8_t reply = 0;
    // A missing answer and a wrong one end alike, with the outcome the caller chose for its kind
    // of load.
    if (ReadReply(&reply, 1) == 1 && reply == kAccepted) {
        outcome = LoadOutcome::Done;
        ui.SetStatus(StatusTextOf(outcome), std::nullopt);
    } else {
        outcome = lost;
        ui.SetStatus(StatusTextOf(outcome), StatusColour::Red);
    }
    ui.SetBusyCursor(false);
    ui.Repaint();
    EndLink(link, port);
    file.Close();
}

void LoadContext::SendRequest(int n) {
    port.WriteBlock(link.PortHandle, link.TxBuf.data(), static_cast<std::size_t>(n));
}

}  // namespace varnok
