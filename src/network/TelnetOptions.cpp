/*
 * Keeps the state of each Telnet option per direction and works out the bytes to send in reply;
 * sending them is left to the caller. Start marks its requests as asked, and Answer uses that mark
 * to tell a reply to them from a proposal by the server. Refusals of needed options are remembered
 * as text.
 */
#include "network/TelnetOptions.h"

#include "network/TelnetCodec.h"

namespace varnok::network {

using namespace telnet;

namespace {

bool WeOffer(std::uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead || option == kOptionComPort;
}

// COM-PORT-OPTION is left out, so a server that offers to perform it itself is answered DONT 44.
bool WeAccept(std::uint8_t option) {
    return option == kOptionBinary || option == kOptionSuppressGoAhead;
}

std::string RefusalText(std::uint8_t option, bool ours) {
    if (option == kOptionComPort) {
        return "the server does not take serial port settings (it refuses COM-PORT-OPTION)";
    }
    return ours ? "the server refuses binary data from the client"
                : "the server refuses to send binary data";
}

// A refused SUPPRESS-GO-AHEAD is tolerated: it sets no refusal text and Ready does not look at it.
bool Needed(std::uint8_t option, bool ours) {
    return option == kOptionBinary || (ours && option == kOptionComPort);
}

void Append(std::vector<std::uint8_t>& out, std::uint8_t verb, std::uint8_t option) {
    const auto command = OptionCommand(verb, option);
    out.insert(out.end(), command.begin(), command.end());
}

}  // namespace

std::vector<std::uint8_t> TelnetOptions::Start() {
    std::vector<std::uint8_t> out;
    for (const std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead, kOptionComPort}) {
        Append(out, kWill, option);
        ours_[option].asked = true;
    }
    for (const std::uint8_t option : {kOptionBinary, kOptionSuppressGoAhead}) {
        Append(out, kDo, option);
        theirs_[option].asked = true;
    }
    return out;
}

std::vector<std::uint8_t> TelnetOptions::Answer(std::uint8_t verb, std::uint8_t option) {
    std::vector<std::uint8_t> out;
    const bool ours = verb == kDo || verb == kDont;
    // DO and DONT speak of options the client performs, WILL and WONT of those the server
    // performs.
    Side& side = ours ? ours_[option] : theirs_[option];
    const bool enable = verb == kDo || verb == kWill;
    const bool wanted = ours ? WeOffer(option) : WeAccept(option);
    if (enable) {
        if (!wanted) {
            // Refused; the refusal repeats nothing when it was already off.
            Append(out, ours ? kWont : kDont, option);
        } else if (!side.on) {
            side.on = true;
            // DO 0 after our WILL 0 is itself the reply, so nothing is sent; a repeated DO 0 finds
            // the option on and is also met with silence.
            if (!side.asked) Append(out, ours ? kWill : kDo, option);
        }
        side.asked = false;
        return out;
    }
    if (side.on || side.asked) {
        // Either a refusal of our request or the end of an option in force;
        // the latter is agreed to, as Telnet demands.
        if (side.on && !side.asked) Append(out, ours ? kWont : kDont, option);
        side.on = false;
        side.asked = false;
        // Only the first refusal is kept. DONT 44 after Start sends nothing back, but sets this
        // text and leaves Ready false.
        if (Needed(option, ours) && refusal_.empty()) refusal_ = RefusalText(option, ours);
    }
    return out;
}

bool TelnetOptions::Ready() const {
    return ours_[kOptionBinary].on && theirs_[kOptionBinary].on && ours_[kOptionComPort].on;
}

}  // namespace varnok::network
