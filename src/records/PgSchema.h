#pragma once
// The records' tables on the shared server: made by the administrator's
// role (InitPgSchema), checked before every use (CheckPgSchema).
#include <string>

#include "records/PgQuery.h"

namespace varnok::records {

// The version of the tables this program reads and writes.
inline constexpr int kPgSchemaVersion = 1;

// Creates what is missing of the tables, their indexes and the trigger
// that refuses to change or delete a record, and the version row; leaves
// what is there. False, error set, when it could not (nothing changed then)
// or the server holds tables of another version. server names the server
// in messages.
bool InitPgSchema(PGconn* conn, const std::string& server, std::string& error);

// True when the server holds the tables of kPgSchemaVersion; otherwise
// false and error says what to do.
bool CheckPgSchema(PGconn* conn, const std::string& server, std::string& error);

}  // namespace varnok::records
