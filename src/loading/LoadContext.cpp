#include "loading/LoadContext.h"

#include "loading/LoadTexts.h"

namespace varnok {

void LoadContext::AbortLoad(const std::string& text) {
    EndLink(link, port);
    file.Close();
    ui.StatusShow(text, StatusColour::Red);
}

int LoadContext::ReadReply(std::uint8_t* buf, int n) {
    for (int i = 0; i < n; ++i) {
        PortResult result = 0;
        port.ReadByte(link.PortHandle, buf[i], result);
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

void LoadContext::FinishLoad(const char* lostText) {
    constexpr std::uint8_t kAccepted = 0x30;
    std::uint8_t reply = 0;
    if (ReadReply(&reply, 1) == 1 && reply == kAccepted) {
        ui.SetStatus(kTextDone, std::nullopt);
    } else {
        ui.SetStatus(lostText, StatusColour::Red);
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
