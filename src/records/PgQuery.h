#pragma once
// Statements on a PostgreSQL connection: every value travels as a bound
// parameter (PQexecParams), never inside the statement's text.
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varnok::records {

struct PgConnCloser {
    void operator()(PGconn* conn) const { PQfinish(conn); }
};
using PgConn = std::unique_ptr<PGconn, PgConnCloser>;

struct PgResultFreer {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultFreer>;

// A parameter's value in text form; nullopt is SQL NULL.
using PgValue = std::optional<std::string>;

// Runs one statement with its values bound as $1, $2, ...
PgResult RunPg(PGconn* conn, const std::string& sql, const std::vector<PgValue>& values = {});

// Runs statements that carry no values (the tables' definitions), several
// in one text.
PgResult RunPgScript(PGconn* conn, const char* sql);

// Whether the statement succeeded (a command, or rows).
bool PgOk(const PGresult* result);

// The SQLSTATE of a failed statement ("" when none came, e.g. the
// connection was lost).
std::string PgState(const PGresult* result);

// What the server said, in one line: its primary message, or libpq's when
// the server said nothing.
std::string PgMessage(PGconn* conn, const PGresult* result);

// SQLSTATEs the records code tells apart.
inline constexpr const char* kPgUndefinedTable = "42P01";
inline constexpr const char* kPgInsufficientPrivilege = "42501";
inline constexpr const char* kPgUniqueViolation = "23505";
inline constexpr const char* kPgRaisedException = "P0001";

}  // namespace varnok::records
