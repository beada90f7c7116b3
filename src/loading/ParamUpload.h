#pragma once
#include "loading/LoadContext.h"

namespace varnok {

// Checks a 50-byte parameter file against the instrument, asks before its
// interface is changed, and sends it over the protocol the instrument was
// found with. Ends the link in every case.
void ParamLoad(LoadContext& ctx);

}  // namespace varnok
