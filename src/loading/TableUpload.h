#pragma once
#include "loading/LoadContext.h"
#include "loading/TableFile.h"

namespace varnok {

// Sends a checked table file to a table instrument: the scale check with its
// questions, the start request, the full or shortened image and the final
// acknowledgement. Ends the link in every case.
void TableUpload(LoadContext& ctx, const TableFileInfo& info);

}  // namespace varnok
