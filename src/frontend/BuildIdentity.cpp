/*
 * Hands out the build's commit and date macros as C strings.
 */
#include "frontend/BuildIdentity.h"

#include "frontend/BuildIdentity.inc"

namespace varnok {

const char* BuildCommit() { return VARNOK_COMMIT; }

const char* BuildDate() { return VARNOK_BUILD_DATE; }

}  // namespace varnok
