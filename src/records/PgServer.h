#pragma once
// The server where a service centre's benches meet: PostgreSQL, through
// libpq.
#include <memory>
#include <string>

#include "tool/records/RecordStores.h"

namespace varnok::records {

// Connects to the server that conninfo names: a libpq connection string, a
// postgresql:// URI or service=NAME (pg_service.conf). The password comes
// from ~/.pgpass, PGPASSFILE or libpq's variables. A connection attempt
// waits 5 s unless conninfo or PGCONNECT_TIMEOUT says otherwise. Null, with
// what failed in error (never a password), when the server cannot be used.
std::unique_ptr<tool::RecordServer> OpenPgServer(const std::string& conninfo, std::string& error);

// The server as "host:port/dbname" (or "service NAME") for messages; never
// the password.
std::string ServerName(const std::string& conninfo);

}  // namespace varnok::records
