/*
 * Stores and reads load records on a PostgreSQL server over one connection. Each public operation
 * takes the mutex and runs through Safely, which reconnects and repeats it once if the connection
 * is lost and masks the password in a failure's text. Pushes and reads check the tables' version
 * first, whereas Init creates the tables. A push puts its records in a single transaction, so
 * either the whole list is accepted or nothing of it is stored.
 */
#include "records/PgServer.h"

#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

#include "records/PgConnect.h"
#include "records/PgRecordRows.h"
#include "records/PgSchema.h"

namespace varnok::records {

namespace {

// Names the columns instead of using *, because PgRecordFromRow reads them by position.
std::string PgSelectRecords() {
    return std::string("SELECT ") + kPgRecordColumns + " FROM varnok_records";
}

// Builds "$1, $2, ..., $23" to match PgRecordValues. Only a clash on id is skipped, which makes a
// repeated push harmless; a clash on (station, seq) still fails as a unique violation.
std::string PgInsertStatement() {
    std::string placeholders;
    for (int i = 1; i <= kPgRecordColumnCount; ++i) {
        placeholders += (i > 1 ? ", $" : "$") + std::to_string(i);
    }
    return std::string("INSERT INTO varnok_records (") + kPgRecordColumns + ") VALUES (" +
           placeholders + ") ON CONFLICT (id) DO NOTHING";
}

// The WHERE clause of a filter, each value bound.
std::string PgFilterClause(const tool::RecordFilter& filter, std::vector<PgValue>& values) {
    std::string clause;
    const auto add = [&](const char* condition, const std::string& value) {
        // The value is added first so that the list's size is its parameter number: serial 7 and
        // station "A" give " WHERE serial = $1 AND station = $2". A filter with nothing set gives
        // "" and so selects every record.
        values.emplace_back(value);
        clause += (clause.empty() ? " WHERE " : " AND ") + std::string(condition) + " $" +
                  std::to_string(values.size());
    };
    if (filter.serial) add("serial =", std::to_string(*filter.serial));
    if (filter.file) add("file =", *filter.file);
    if (filter.since) add("started >=", *filter.since);
    // The start is included and the end is not, so adjoining periods share no record. Both compare
    // as text in byte order, which needs time stamps written in one form.
    if (filter.until) add("started <", *filter.until);
    if (filter.station) add("station =", *filter.station);
    if (filter.outcome) add("outcome =", tool::RecordOutcomeName(*filter.outcome));
    return clause;
}

using PgRecords = std::optional<std::vector<tool::LoadRecord>>;

// A PGconn must not be used by two threads at once, so the public methods hold mutex_ for the
// whole operation. The private ones expect it held and must not lock it again, as it is not
// recursive.
class PgServer final : public tool::RecordServer {
public:
    PgServer(PgConn conn, std::string name) : conn_(std::move(conn)), name_(std::move(name)) {}

    bool Init(std::string& error) override {
        const std::lock_guard lock(mutex_);
        return Safely([&](std::string& e) { return InitPgSchema(conn_.get(), name_, e); }, error);
    }

    bool Push(const std::vector<tool::LoadRecord>& records, std::string& error) override {
        // The whole list is checked before the server is asked anything, so one unfit record
        // refuses the push without opening a transaction. This touches only the arguments and
        // needs no lock.
        for (const tool::LoadRecord& record : records) {
            error = PgUnpushable(record);
            if (!error.empty()) return false;
        }
        const std::lock_guard lock(mutex_);
        return Safely([&](std::string& e) { return PushNow(records, e); }, error);
    }

    PgRecords List(const tool::RecordFilter& filter, std::string& error) override {
        // Both the values and the statement outlive the call to Safely, which may run the lambda a
        // second time.
        std::vector<PgValue> values;
        const std::string sql =
            PgSelectRecords() + PgFilterClause(filter, values) + " ORDER BY started DESC, id";
        const std::lock_guard lock(mutex_);
        return Safely([&](std::string& e) { return Select(sql, values, e); }, error);
    }

    PgRecords Chains(std::string& error) override {
        // Puts each station's records together in chain order, so a record follows its predecessor
        // directly.
        const std::string sql = PgSelectRecords() + " ORDER BY station, seq";
        const std::lock_guard lock(mutex_);
        return Safely([&](std::string& e) { return Select(sql, {}, e); }, error);
    }

private:
    // Runs an operation on the connection; when the server dropped the
    // connection (restarted, say), connects again and runs it once more:
    // every operation is a transaction of its own, and a push is idempotent.
    // The error leaves without the password.
    template <typename Operation>
    std::invoke_result_t<Operation, std::string&> Safely(Operation operation, std::string& error) {
        // Starts as false or nullopt, so a connection already known to be broken skips the first
        // run and goes straight to the reset.
        std::invoke_result_t<Operation, std::string&> result{};
        if (PQstatus(conn_.get()) == CONNECTION_OK) result = operation(error);
        // Both conditions count: a statement refused on a working connection would be refused
        // again, so it is not repeated. If the connection breaks during COMMIT, the outcome is
        // unknown; the second run skips by id whatever was stored.
        if (!result && PQstatus(conn_.get()) != CONNECTION_OK) {
            PQreset(conn_.get());
            if (PQstatus(conn_.get()) == CONNECTION_OK) {
                result = operation(error);
            } else {
                error = "the connection to " + name_ +
                        " was lost and could not be made again: the server is down or "
                        "unreachable";
            }
        }
        // Error text counts only when the result is empty or false; after a successful second run
        // it may still hold the first run's message.
        if (!result) error = WithoutPassword(error, conn_.get());
        return result;
    }

    bool PushNow(const std::vector<tool::LoadRecord>& records, std::string& error) {
        // The version check comes before BEGIN, so its failure leaves no transaction open on the
        // connection.
        if (!CheckPgSchema(conn_.get(), name_, error) || !Run("BEGIN", error)) return false;
        const std::string insert = PgInsertStatement();
        for (const tool::LoadRecord& record : records) {
            const PgResult result = RunPg(conn_.get(), insert, PgRecordValues(record));
            if (!PgOk(result.get())) {
                // The message is made before the ROLLBACK, because PQerrorMessage speaks of the
                // latest command on the connection.
                error = InsertError(record, result.get());
                RunPg(conn_.get(), "ROLLBACK");
                return false;
            }
        }
        return Run("COMMIT", error);
    }

    bool Run(const std::string& sql, std::string& error) {
        const PgResult result = RunPg(conn_.get(), sql);
        if (PgOk(result.get())) return true;
        error =
            "the server " + name_ + " refused the records: " + PgMessage(conn_.get(), result.get());
        return false;
    }

    std::string InsertError(const tool::LoadRecord& record, const PGresult* result) {
        const std::string state = PgState(result);
        if (state == kPgInsufficientPrivilege) {
            return "the role " + std::string(PQuser(conn_.get())) + " may not add records on " +
                   name_ + ": the administrator grants it INSERT on varnok_records";
        }
        // The INSERT skips a known id, so what remains is the unique (station, seq): place 5 of
        // station "A", say, is already taken by a record with another id.
        if (state == kPgUniqueViolation) {
            return "the server " + name_ + " already holds another record at place " +
                   std::to_string(record.chainSeq) + " of the chain of station " + record.station +
                   " (the record " + record.id +
                   " was not stored): do two PCs use the same station name?";
        }
        return "the server " + name_ + " refused the record " + record.id + ": " +
               PgMessage(conn_.get(), result);
    }

    PgRecords Select(const std::string& sql, const std::vector<PgValue>& values,
                     std::string& error) {
        // Asked before each read, so missing tables or another version give their own advice and
        // not a failed SELECT.
        if (!CheckPgSchema(conn_.get(), name_, error)) return std::nullopt;
        const PgResult result = RunPg(conn_.get(), sql, values);
        if (!PgOk(result.get())) {
            error = PgState(result.get()) == kPgInsufficientPrivilege
                        ? "the role " + std::string(PQuser(conn_.get())) +
                              " may not read the records on " + name_ +
                              ": the administrator grants it SELECT on varnok_records"
                        : "the records on " + name_ +
                              " could not be read: " + PgMessage(conn_.get(), result.get());
            return std::nullopt;
        }
        std::vector<tool::LoadRecord> records;
        const int rows = PQntuples(result.get());
        records.reserve(static_cast<std::size_t>(rows));
        for (int row = 0; row < rows; ++row) {
            std::optional<tool::LoadRecord> record = PgRecordFromRow(result.get(), row, error);
            // One unreadable row fails the whole read, since leaving it out would show a list with
            // a silent gap.
            if (!record) return Unreadable(error);
            records.push_back(std::move(*record));
        }
        return records;
    }

    // A row that is no record.
    PgRecords Unreadable(std::string& error) {
        error = "the records on " + name_ + " could not be read: " + error;
        return std::nullopt;
    }

    std::mutex mutex_;
    PgConn conn_;
    std::string name_;
};

}  // namespace

// The tables are not checked here, because Init has to be able to open a server that has none yet.
// On null, error is what ConnectPg set.
std::unique_ptr<tool::RecordServer> OpenPgServer(const std::string& conninfo, std::string& error) {
    PgConn conn = ConnectPg(conninfo, error);
    if (conn == nullptr) return nullptr;
    return std::make_unique<PgServer>(std::move(conn), ServerName(conninfo));
}

}  // namespace varnok::records
