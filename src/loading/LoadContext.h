#pragma once
#include <cstdint>
#include <string>

#include "device/Clock.h"
#include "device/DeviceLink.h"
#include "device/UserInterface.h"
#include "loading/FileVar.h"
#include "serial/PortOps.h"

namespace varnok {

// Everything one load works with, from the opened file to its end.
struct LoadContext {
    DeviceLink& link;
    PortOps& port;
    UserInterface& ui;
    Clock& clock;
    FileVar& file;

    // The common failure ending: end the link, close the file, show the text in red.
    void AbortLoad(const std::string& text);

    // Reads up to n reply bytes into buf, stopping at the first failed read;
    // returns how many arrived.
    int ReadReply(std::uint8_t* buf, int n);

    // Sends the first n bytes of the link's request buffer in one write.
    void SendRequest(int n);
};

}  // namespace varnok
