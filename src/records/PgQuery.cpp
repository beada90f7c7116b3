/*
 * Wraps the libpq calls that send statements and read their outcome. RunPg and RunPgScript hand
 * back an owned result whatever its status, so a caller tests it with PgOk before reading rows and
 * turns a failure into text with PgState and PgMessage.
 */
#include "records/PgQuery.h"

namespace varnok::records {

namespace {

// libpq's messages end with a newline and may span several lines.
std::string PgOneLine(const char* text) {
    std::string out;
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        if (*p == '\n') {
            // A newline between lines becomes "; " and the final one is dropped: "a\nb\n" gives
            // "a; b".
            if (p[1] != '\0') out += "; ";
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace

PgResult RunPg(PGconn* conn, const std::string& sql, const std::vector<PgValue>& values) {
    std::vector<const char*> pointers;
    pointers.reserve(values.size());
    // The pointers reach into values, which must stay unchanged until the call returns. A null
    // pointer is libpq's SQL NULL, so an empty string stays distinct from it.
    for (const PgValue& v : values) pointers.push_back(v ? v->c_str() : nullptr);
    return PgResult(PQexecParams(conn, sql.c_str(), static_cast<int>(pointers.size()), nullptr,
                                 pointers.data(), nullptr, nullptr, 0));
}

// PQexec accepts several statements in one text, which PQexecParams refuses; the result is that of
// the last one run.
PgResult RunPgScript(PGconn* conn, const char* sql) { return PgResult(PQexec(conn, sql)); }

bool PgOk(const PGresult* result) {
    // libpq reports a null result as PGRES_FATAL_ERROR, so a result that could not be made counts
    // as a failure here.
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

std::string PgState(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    return state != nullptr ? state : "";
}

std::string PgMessage(PGconn* conn, const PGresult* result) {
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    if (primary != nullptr && *primary != '\0') return PgOneLine(primary);
    return PgOneLine(PQerrorMessage(conn));
}

}  // namespace varnok::records
