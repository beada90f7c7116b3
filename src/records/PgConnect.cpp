#include "records/PgConnect.h"

#include <cstdlib>
#include <vector>

namespace varnok::records {

namespace {

const char* PgEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// The connection's keywords: time-outs unless the user gives them (they
// come before dbname, whose expansion then overrides them), varnok's name
// unless the user names the application, and UTF-8 always (records are
// UTF-8, and must come back byte for byte). The TCP time-outs end a
// connection whose network has gone (a cable pulled, a VPN down) in about
// half a minute, where the system alone would wait a quarter of an hour.
struct PgConnectParams {
    std::vector<const char*> keywords;
    std::vector<const char*> values;

    explicit PgConnectParams(const std::string& conninfo) {
        if (PgEnv("PGCONNECT_TIMEOUT") == nullptr) Add("connect_timeout", kPgConnectTimeoutS);
        Add("keepalives_idle", "10");
        Add("keepalives_interval", "5");
        Add("keepalives_count", "3");
        Add("tcp_user_timeout", "30000");
        Add("fallback_application_name", "varnok");
        Add("dbname", conninfo.c_str());
        Add("client_encoding", "UTF8");
        keywords.push_back(nullptr);
        values.push_back(nullptr);
    }
    void Add(const char* keyword, const char* value) {
        keywords.push_back(keyword);
        values.push_back(value);
    }
};

// The value of keyword in parsed options, "" when unset.
std::string PgOption(const PQconninfoOption* options, const std::string& keyword) {
    for (const PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
        if (keyword == o->keyword && o->val != nullptr) return o->val;
    }
    return "";
}

std::string PgMasked(std::string text, const std::string& secret) {
    if (secret.empty()) return text;
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 3)) {
        text.replace(at, secret.size(), "***");
    }
    return text;
}

// libpq's message in one line, without its "connection to server ...
// failed: " prefix (ServerName already says which server).
std::string PgConnectMessage(PGconn* conn) {
    std::string text;
    for (const char* p = PQerrorMessage(conn); *p != '\0'; ++p) {
        if (*p == '\n') {
            if (p[1] != '\0') text += "; ";
        } else {
            text += *p;
        }
    }
    const std::string prefix = " failed: ";
    const std::size_t at = text.find(prefix);
    if (text.rfind("connection to server", 0) == 0 && at != std::string::npos) {
        text.erase(0, at + prefix.size());
    }
    const std::string fatal = "FATAL:  ";
    if (text.rfind(fatal, 0) == 0) text.erase(0, fatal.size());
    return text;
}

}  // namespace

std::string ServerName(const std::string& conninfo) {
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    PQfreemem(parseError);  // it may quote the string, password and all
    if (options == nullptr) return "(a malformed server address)";
    const std::string service = PgOption(options, "service");
    std::string host = PgOption(options, "host");
    if (host.empty()) host = PgOption(options, "hostaddr");
    std::string port = PgOption(options, "port");
    std::string db = PgOption(options, "dbname");
    if (db.empty()) db = PgOption(options, "user");
    PQconninfoFree(options);
    if (host.empty() && !service.empty()) return "service " + service;
    const auto orEnv = [](std::string value, const char* variable, const char* fallback) {
        if (!value.empty()) return value;
        const char* env = PgEnv(variable);
        return std::string(env != nullptr ? env : fallback);
    };
    host = orEnv(host, "PGHOST", "localhost");
    port = orEnv(port, "PGPORT", "5432");
    db = orEnv(db, "PGDATABASE", "");
    if (db.empty()) db = orEnv("", "PGUSER", "");
    return host + ":" + port + (db.empty() ? "" : "/" + db);
}

PgConn ConnectPg(const std::string& conninfo, std::string& error) {
    // Parsed first, so that a malformed address is reported in our words:
    // libpq's parse messages quote the string, which may hold a password.
    char* parseError = nullptr;
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
    PQfreemem(parseError);
    if (options == nullptr) {
        error =
            "the server's address is malformed: give a connection string (host=NAME "
            "dbname=NAME user=NAME), a postgresql://USER@HOST:PORT/DBNAME URI or "
            "service=NAME";
        return nullptr;
    }
    const std::string password = PgOption(options, "password");
    PQconninfoFree(options);
    const std::string name = ServerName(conninfo);
    const auto fail = [&](const std::string& text) {
        error = WithoutPassword(PgMasked(text, password), nullptr);
        return nullptr;
    };

    const PgConnectParams params(conninfo);
    // Asked first whether the server answers at all, so that a refused
    // login and an unreachable server are told apart in any language.
    const PGPing ping = PQpingParams(params.keywords.data(), params.values.data(), 1);
    if (ping == PQPING_NO_RESPONSE) {
        return fail("the server " + name +
                    " does not answer: it is down, or unreachable from this PC (host name, port, "
                    "firewall)");
    }
    if (ping == PQPING_REJECT) {
        return fail("the server " + name +
                    " takes no connections now (starting up, shutting down or in recovery)");
    }
    PgConn conn(PQconnectdbParams(params.keywords.data(), params.values.data(), 1));
    if (conn == nullptr) return fail("could not connect to " + name + ": out of memory");
    if (PQstatus(conn.get()) == CONNECTION_OK) {
        // Notices (an existing table skipped, ...) are not for the user.
        PQsetNoticeProcessor(
            conn.get(), [](void*, const char*) {}, nullptr);
        return conn;
    }
    if (PQconnectionNeedsPassword(conn.get())) {
        return fail("login to " + name +
                    " refused: the server asks for a password and none was found; put it in "
                    "~/.pgpass (mode 0600) or in the file PGPASSFILE names");
    }
    if (ping == PQPING_NO_ATTEMPT) {
        return fail("could not connect to " + name + ": " + PgConnectMessage(conn.get()));
    }
    return fail("login to " + name + " refused: " + PgConnectMessage(conn.get()) +
                " (check the role, its password in ~/.pgpass or PGPASSFILE, the database and "
                "the server's pg_hba.conf)");
}

std::string WithoutPassword(std::string text, PGconn* conn) {
    if (conn != nullptr) {
        const char* password = PQpass(conn);
        if (password != nullptr) text = PgMasked(std::move(text), password);
    }
    const char* env = PgEnv("PGPASSWORD");
    return env != nullptr ? PgMasked(std::move(text), env) : text;
}

}  // namespace varnok::records
