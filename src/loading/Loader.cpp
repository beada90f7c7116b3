#include "loading/Loader.h"

#include "device/Discovery.h"

namespace varnok {

Loader::Loader(PortOps& port, UserInterface& ui, Clock& clock) : port_(port), ui_(ui), clock_(clock) {}

void Loader::Connection() { varnok::Connection(link_, port_, ui_); }

void Loader::btnLoadClick() {
    if (!link_.Connected) Connection();
    if (!link_.Connected) return;
    // The load itself is being written.
}

void Loader::FormClose() {
    if (link_.PortOpen) EndLink(link_, port_);
}

}  // namespace varnok
