#pragma once
#include <cstdint>

#include "loading/LoadContext.h"
#include "loading/TableFile.h"

namespace varnok {

// The steps of a table load that read the load file and compare it with the
// instrument, before and just ahead of the transfer.

// Reads the whole file from its start and checks its codes, type and serial
// number against the instrument. On a refusal the load is aborted with its
// message and false is returned. May clear the link's SerialKnown.
bool RunTableChecks(LoadContext& ctx, TableFileInfo& info);

// CheckTblFile's verdict on the file.
enum class TblFileCheck : std::uint8_t {
    Sound = 0,
    TableCodeWrong = 1,  // the table block's check code
    ParamCodeWrong = 2,  // the parameter block's check code
};

// Re-checks the file just before the transfer. A type-1 file meant for an
// instrument of type 7, 8 or 9 is rewritten in place to that type with a new
// code.
TblFileCheck CheckTblFile(LoadContext& ctx);

}  // namespace varnok
