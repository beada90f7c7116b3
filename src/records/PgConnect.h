#pragma once
// Connecting to the shared server, and its name for messages. No text made
// here ever holds a password.
#include <string>

#include "records/PgQuery.h"

namespace varnok::records {

// How long a connection attempt waits when neither the connection string
// nor PGCONNECT_TIMEOUT says (seconds).
inline constexpr const char* kPgConnectTimeoutS = "5";

// Connects with conninfo (a libpq connection string, a postgresql:// URI or
// service=NAME; the password from ~/.pgpass, PGPASSFILE or libpq's
// variables). Null, with what failed in error, when it could not: the
// address is malformed, the server does not answer, or the login was
// refused.
PgConn ConnectPg(const std::string& conninfo, std::string& error);

// The server as "host:port/dbname" (or "service NAME"), for messages;
// never the password.
std::string ServerName(const std::string& conninfo);

// text with every occurrence of the connection's password (and of
// PGPASSWORD) masked: the last guard before a text leaves the records code.
std::string WithoutPassword(std::string text, PGconn* conn);

}  // namespace varnok::records
