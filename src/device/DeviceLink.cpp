/*
 * Ends the link's use of its port.
 */
#include "device/DeviceLink.h"

namespace varnok {

void EndLink(DeviceLink& link, PortOps& port) {
    // PortOpen, cleared below, keeps a second call from closing twice.
    if (link.PortOpen) port.ClosePort(link.PortHandle);
    link.PortHandle = InvalidPortHandle;
    link.PortOpen = false;
    link.Connected = false;
}

}  // namespace varnok
