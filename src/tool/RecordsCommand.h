#pragma once
#include "tool/ToolMain.h"

namespace varnok::tool {

// varnok records: lists the records of loads (from the journal, or from the
// server with --server), verifies each station's chain, sends what waits to
// the server, or makes the server's tables.
int RecordsCommand(const Options& o, Environment& env);

}  // namespace varnok::tool
