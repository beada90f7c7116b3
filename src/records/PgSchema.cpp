/*
 * Creates the tables for load records and checks that their version is the one this program knows.
 * InitPgSchema does its work in one transaction: it takes a lock, creates what is missing, adds
 * the version row if there is none, then reads the version back before it commits. CheckPgSchema
 * does only the reading, through the same PgSchemaVersionOn. The triggers made here have the
 * database itself refuse an UPDATE, DELETE or TRUNCATE of records, whichever client sends it.
 */
#include "records/PgSchema.h"

#include <charconv>

namespace varnok::records {

namespace {

// The texts compared and ordered (ids, stations, time stamps) use the "C"
// collation: byte order, as ISO 8601 times sort, whatever the database's
// locale. Records are found by serial, station and time: the unique
// (station, seq) serves the station, an index each the other two.
constexpr const char* kPgCreateTables = R"sql(
CREATE TABLE IF NOT EXISTS varnok_schema (
    version integer NOT NULL
);
CREATE TABLE IF NOT EXISTS varnok_records (
    id text COLLATE "C" PRIMARY KEY,
    batch text,
    station text COLLATE "C" NOT NULL,
    operator text NOT NULL,
    started text COLLATE "C" NOT NULL,
    ended text COLLATE "C",
    port integer,
    device text,
    type integer,
    version integer,
    serial integer,
    file text,
    kind text,
    file_sha256 text,
    sent_sha256 text,
    outcome text NOT NULL CHECK (outcome <> 'unfinished'),
    exit_status integer,
    status text NOT NULL,
    declined_question text,
    program_version text NOT NULL,
    previous text,
    hash text NOT NULL,
    seq bigint NOT NULL CHECK (seq > 0),
    UNIQUE (station, seq)
);
CREATE INDEX IF NOT EXISTS varnok_records_serial ON varnok_records (serial);
CREATE INDEX IF NOT EXISTS varnok_records_started ON varnok_records (started);
CREATE OR REPLACE FUNCTION varnok_records_refuse_change() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'a load record is never changed or deleted (varnok_records)';
END
$$;
DROP TRIGGER IF EXISTS varnok_records_unchanged ON varnok_records;
CREATE TRIGGER varnok_records_unchanged BEFORE UPDATE OR DELETE ON varnok_records
    FOR EACH ROW EXECUTE FUNCTION varnok_records_refuse_change();
DROP TRIGGER IF EXISTS varnok_records_not_emptied ON varnok_records;
CREATE TRIGGER varnok_records_not_emptied BEFORE TRUNCATE ON varnok_records
    FOR EACH STATEMENT EXECUTE FUNCTION varnok_records_refuse_change();
)sql";

// Two inits at once wait for each other instead of colliding in the
// catalog (an arbitrary key of this program's).
constexpr const char* kPgInitLock = "SELECT pg_advisory_xact_lock(7268635401)";

// What to do about missing or unusable tables.
std::string PgInitCommand(const std::string& server) {
    return "the administrator runs `varnok records init --server` on " + server + " once";
}

// The version rows: the one version, or nullopt with error set.
std::optional<int> PgSchemaVersionOn(PGconn* conn, const std::string& server, std::string& error) {
    // A failing SELECT inside a transaction aborts that transaction in PostgreSQL, so after
    // nullopt a caller within one can only roll back.
    const PgResult result = RunPg(conn, "SELECT version FROM varnok_schema");
    if (!PgOk(result.get())) {
        const std::string state = PgState(result.get());
        // A missing table and a missing grant have different remedies, so each SQLSTATE gets its
        // own message; anything else passes on the server's words.
        if (state == kPgUndefinedTable) {
            error =
                "the server " + server + " holds no records tables yet: " + PgInitCommand(server);
        } else if (state == kPgInsufficientPrivilege) {
            error = "the role " + std::string(PQuser(conn)) + " may not read the records on " +
                    server + ": the administrator grants it SELECT on varnok_schema";
        } else {
            error = "the records tables on " + server +
                    " could not be read: " + PgMessage(conn, result.get());
        }
        return std::nullopt;
    }
    // The table has no constraint that limits it to one row, so the count is checked here: none or
    // two leave the version undecided.
    if (PQntuples(result.get()) != 1) {
        error = "the records tables on " + server + " hold " +
                std::to_string(PQntuples(result.get())) +
                " versions, not one: " + PgInitCommand(server);
        return std::nullopt;
    }
    const char* text = PQgetvalue(result.get(), 0, 0);
    int version = 0;
    // Results come as text, so the integer is parsed from its digits. A NULL has length 0, which
    // from_chars already reports as an error.
    const auto [end, ec] = std::from_chars(text, text + PQgetlength(result.get(), 0, 0), version);
    if (ec != std::errc() || PQgetisnull(result.get(), 0, 0)) {
        error =
            "the records tables on " + server + " hold no valid version: " + PgInitCommand(server);
        return std::nullopt;
    }
    return version;
}

// Runs one step of the init and words its failure. The first failure's text stays in error because
// the steps are chained to stop there.
bool PgCommand(PGconn* conn, const std::string& sql, const std::vector<PgValue>& values,
               const std::string& server, std::string& error) {
    const PgResult result =
        values.empty() ? RunPgScript(conn, sql.c_str()) : RunPg(conn, sql, values);
    if (PgOk(result.get())) return true;
    if (PgState(result.get()) == kPgInsufficientPrivilege) {
        error = "the role " + std::string(PQuser(conn)) + " may not create the records tables on " +
                server + " (" + PgMessage(conn, result.get()) +
                "): run init as the administrator's role, the owner of the database";
    } else {
        error = "the records tables on " + server +
                " could not be made: " + PgMessage(conn, result.get());
    }
    return false;
}

}  // namespace

bool InitPgSchema(PGconn* conn, const std::string& server, std::string& error) {
    // libpq keeps this parameter from the start of the connection, so no query is sent. When it is
    // unknown the text is empty and the init is refused.
    const std::string encoding = PQparameterStatus(conn, "server_encoding") != nullptr
                                     ? PQparameterStatus(conn, "server_encoding")
                                     : "";
    if (encoding != "UTF8" && encoding != "SQL_ASCII") {
        error = "the database on " + server + " has the encoding " + encoding +
                "; records need UTF8 (CREATE DATABASE ... ENCODING 'UTF8' TEMPLATE template0)";
        return false;
    }
    // PostgreSQL's CREATE statements are transactional, so a failure halfway leaves no table
    // behind. If BEGIN itself fails there is nothing to roll back.
    if (!PgCommand(conn, "BEGIN", {}, server, error)) return false;
    // The lock has to come first and inside the transaction, which holds it until COMMIT or
    // ROLLBACK; no unlock is needed. A second init waits here, then finds the tables of the first
    // already committed.
    bool done = PgCommand(conn, kPgInitLock, {}, server, error) &&
                PgCommand(conn, kPgCreateTables, {}, server, error);
    // The lock also keeps two inits from both finding varnok_schema empty and adding a row each,
    // which PgSchemaVersionOn would reject as two versions.
    if (done) {
        // Added only to tables that have none; another version is left as
        // it is and reported.
        done = PgCommand(conn,
                         "INSERT INTO varnok_schema (version) SELECT $1::integer "
                         "WHERE NOT EXISTS (SELECT 1 FROM varnok_schema)",
                         {std::to_string(kPgSchemaVersion)}, server, error);
    }
    if (done) {
        // Read back inside the transaction, so a row just added and a row from an earlier init are
        // judged alike.
        const std::optional<int> version = PgSchemaVersionOn(conn, server, error);
        if (version && *version != kPgSchemaVersion) {
            error = "the server " + server + " holds records tables of version " +
                    std::to_string(*version) + "; this varnok knows version " +
                    std::to_string(kPgSchemaVersion) + " and leaves them as they are";
        }
        // An empty version compares unequal to the number, so a failed read ends in the rollback
        // too, with the error PgSchemaVersionOn set.
        done = version == kPgSchemaVersion;
    }
    if (done) return PgCommand(conn, "COMMIT", {}, server, error);
    // With tables of another version this also takes back the replaced function and triggers, so
    // they stay as they were. The result is ignored so that error keeps the original cause.
    RunPg(conn, "ROLLBACK");
    return false;
}

// Sends one query and changes nothing. An older and a newer version are refused alike, since only
// an exact match is known to fit the columns.
bool CheckPgSchema(PGconn* conn, const std::string& server, std::string& error) {
    const std::optional<int> version = PgSchemaVersionOn(conn, server, error);
    if (!version) return false;
    if (*version == kPgSchemaVersion) return true;
    error = "the records tables on " + server + " are of version " + std::to_string(*version) +
            ", this varnok writes version " + std::to_string(kPgSchemaVersion) +
            ": the administrator runs `varnok records init` of a varnok that matches";
    return false;
}

}  // namespace varnok::records
