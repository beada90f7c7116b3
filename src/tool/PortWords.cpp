/*
 * Puts a port into words and into JSON; in both, IsScannedPortNo decides whether the number is
 * shown or left to the name.
 */
#include "tool/PortWords.h"

#include "device/PortNumbers.h"
#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

std::string PortWords(int portNo, const std::string& name) {
    if (!IsScannedPortNo(portNo)) return Format(Tr("port %s", "порт %s"), name.c_str());
    return Format(Tr("port %2d (%s)", "порт %2d (%s)"), portNo, name.c_str());
}

Json PortNumberJson(int portNo) { return IsScannedPortNo(portNo) ? Json(portNo) : Json(nullptr); }

}  // namespace varnok::tool
