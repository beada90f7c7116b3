#include "loading/LoadContext.h"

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

void LoadContext::SendRequest(int n) { port.WriteBlock(link.PortHandle, link.TxBuf.data(), static_cast<std::size_t>(n)); }

}  // namespace varnok
