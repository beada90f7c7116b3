#pragma once
#include <cstdint>

#include "device/Clock.h"
#include "device/DeviceLink.h"
#include "device/PortOps.h"
#include "device/UserInterface.h"
#include "loading/FileVar.h"
#include "loading/LoadOutcome.h"

namespace varnok {

// Everything one load works with, from the opened file to its end.
struct LoadContext {
    DeviceLink& link;
    PortOps& port;
    UserInterface& ui;
    Clock& clock;
    FileVar& file;
    LoadOutcome& outcome;  // how the load ended, set with its status text

    // The common failure ending: end the link, close the file, show the
    // outcome's text in red.
    void AbortLoad(LoadOutcome failure);

    // Reads up to n reply bytes into buf, stopping at the first failed read;
    // returns how many arrived.
    int ReadReply(std::uint8_t* buf, int n);

    // Sends the first n bytes of the link's request buffer in one write.
    void SendRequest(int n);

    // Sends an image byte by byte, back to back. The outcome of each write
    // is not examined: the instrument's final answer tells.
    void SendImage(const std::uint8_t* data, std::size_t n);

    // Reads the instrument's answer to an image and ends the load: 0x30 shows
    // the completion text (the colour stays), anything else or nothing shows
    // the text of lost in red. Then normal cursor, repaint, link ended, file
    // closed.
    void FinishLoad(LoadOutcome lost);
};

}  // namespace varnok
