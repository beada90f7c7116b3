#pragma once
#include "tool/ToolMain.h"

namespace varnok::tool {

// What the records of loads need of Linux: the environment's variables,
// the host and login names, the journal's place under $XDG_DATA_HOME (or
// ~/.local/share), the SQLite journal and the PostgreSQL server.
void ProvideRecords(Environment& env);

}  // namespace varnok::tool
