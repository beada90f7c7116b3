#include "records/SqliteJournal.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace varnok::records {

using tool::LoadRecord;
using tool::RecordFilter;
using tool::RecordOutcome;

namespace {

// Marks a database as a varnok journal ("VRNK").
constexpr int kApplicationId = 0x56524E4B;
constexpr int kSchemaVersion = 1;
// How long a writer waits for another (a thread of batch, another varnok)
// before it gives up: a commit takes milliseconds.
constexpr int kBusyTimeoutMs = 60000;

constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS records (
    id TEXT PRIMARY KEY,
    batch TEXT,
    station TEXT NOT NULL,
    operator TEXT NOT NULL,
    started TEXT NOT NULL,
    ended TEXT,
    port INTEGER,
    device TEXT,
    type INTEGER,
    version INTEGER,
    serial INTEGER,
    file TEXT,
    kind TEXT,
    file_sha256 TEXT,
    sent_sha256 TEXT,
    outcome TEXT NOT NULL,
    exit_status INTEGER,
    status TEXT NOT NULL,
    declined_question TEXT,
    program_version TEXT NOT NULL,
    previous TEXT,
    hash TEXT,
    seq INTEGER NOT NULL DEFAULT 0
) STRICT;
CREATE UNIQUE INDEX IF NOT EXISTS records_chain ON records (station, seq) WHERE seq > 0;
CREATE INDEX IF NOT EXISTS records_serial ON records (serial, started);
CREATE INDEX IF NOT EXISTS records_started ON records (started);
CREATE TABLE IF NOT EXISTS waiting (id TEXT PRIMARY KEY) STRICT, WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS records_never_deleted BEFORE DELETE ON records
BEGIN
    SELECT RAISE(ABORT, 'a record is never deleted');
END;
CREATE TRIGGER IF NOT EXISTS records_finished_never_changed BEFORE UPDATE ON records
WHEN OLD.outcome <> 'unfinished'
BEGIN
    SELECT RAISE(ABORT, 'a finished record is never changed');
END;
)sql";

constexpr const char* kColumns =
    "id, batch, station, operator, started, ended, port, device, type, version, serial, file, "
    "kind, file_sha256, sent_sha256, outcome, exit_status, status, declined_question, "
    "program_version, previous, hash, seq";

// SQLite's words for the last error, with the system's where it has them
// ("disk I/O error (No space left on device)").
std::string ErrorText(sqlite3* db) {
    std::string text = sqlite3_errmsg(db);
    if (const int code = sqlite3_system_errno(db); code != 0) {
        text += std::string(" (") + std::strerror(code) + ")";
    }
    return text;
}

// A prepared statement, finalised by its owner.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) stmt_ = nullptr;
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    bool Ok() const { return stmt_ != nullptr; }
    sqlite3_stmt* Get() const { return stmt_; }

    void Bind(int i, const std::string& text) {
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void Bind(int i, const std::optional<std::string>& text) {
        if (text) {
            Bind(i, *text);
        } else {
            sqlite3_bind_null(stmt_, i);
        }
    }
    void Bind(int i, const std::optional<int>& value) {
        if (value) {
            sqlite3_bind_int64(stmt_, i, *value);
        } else {
            sqlite3_bind_null(stmt_, i);
        }
    }
    void Bind(int i, std::int64_t value) { sqlite3_bind_int64(stmt_, i, value); }

    std::optional<std::string> Text(int i) const {
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
    }
    std::optional<int> Int(int i) const {
        if (sqlite3_column_type(stmt_, i) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_int(stmt_, i);
    }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

LoadRecord RecordOfRow(const Statement& s) {
    LoadRecord r;
    r.id = s.Text(0).value_or("");
    r.batch = s.Text(1);
    r.station = s.Text(2).value_or("");
    r.operatorName = s.Text(3).value_or("");
    r.started = s.Text(4).value_or("");
    r.ended = s.Text(5);
    r.port = s.Int(6);
    r.device = s.Text(7);
    r.type = s.Int(8);
    r.version = s.Int(9);
    r.serial = s.Int(10);
    r.file = s.Text(11);
    r.kind = s.Text(12);
    r.fileSha256 = s.Text(13);
    r.sentSha256 = s.Text(14);
    r.outcome =
        tool::RecordOutcomeFromName(s.Text(15).value_or("")).value_or(RecordOutcome::Unfinished);
    r.exitStatus = s.Int(16);
    r.status = s.Text(17).value_or("");
    r.declinedQuestion = s.Text(18);
    r.programVersion = s.Text(19).value_or("");
    r.previous = s.Text(20);
    r.hash = s.Text(21);
    r.chainSeq = sqlite3_column_int64(s.Get(), 22);
    return r;
}

// Binds every field of the record, in kColumns' order, from index first.
void BindRecord(Statement& s, const LoadRecord& r, int first) {
    int i = first;
    s.Bind(i++, r.id);
    s.Bind(i++, r.batch);
    s.Bind(i++, r.station);
    s.Bind(i++, r.operatorName);
    s.Bind(i++, r.started);
    s.Bind(i++, r.ended);
    s.Bind(i++, r.port);
    s.Bind(i++, r.device);
    s.Bind(i++, r.type);
    s.Bind(i++, r.version);
    s.Bind(i++, r.serial);
    s.Bind(i++, r.file);
    s.Bind(i++, r.kind);
    s.Bind(i++, r.fileSha256);
    s.Bind(i++, r.sentSha256);
    s.Bind(i++, std::string(tool::RecordOutcomeName(r.outcome)));
    s.Bind(i++, r.exitStatus);
    s.Bind(i++, r.status);
    s.Bind(i++, r.declinedQuestion);
    s.Bind(i++, r.programVersion);
    s.Bind(i++, r.previous);
    s.Bind(i++, r.hash);
    s.Bind(i, r.chainSeq);
}

class SqliteJournal final : public tool::RecordJournal {
public:
    explicit SqliteJournal(sqlite3* db) : db_(db) {}
    ~SqliteJournal() override { sqlite3_close(db_); }
    SqliteJournal(const SqliteJournal&) = delete;
    SqliteJournal& operator=(const SqliteJournal&) = delete;

    // Makes a new file a journal, checks an old one, and that it can be
    // written.
    bool Prepare(std::string& error) {
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
        // The database's first page tells what it is: a file that is not a
        // database, or another program's, is refused here, before anything
        // is written to it.
        if (!Exec("BEGIN", error)) return false;
        const bool ours = IsJournalOrNew(error);
        std::string readEnd;
        Exec("COMMIT", readEnd);
        if (!ours || !SetWal(error)) return false;
        if (!Exec("PRAGMA synchronous=FULL", error) || !Exec("PRAGMA foreign_keys=ON", error)) {
            return false;
        }
        // The schema is made, or found, with the write lock held: so is
        // it checked that this journal can be written at all.
        // Asked again with the lock held: another varnok may have made the
        // journal in between.
        if (!Exec("BEGIN IMMEDIATE", error)) return false;
        int version = 0;
        bool ok = IsJournalOrNew(error) && QueryInt("PRAGMA user_version", version, error);
        if (ok && version > kSchemaVersion) {
            error =
                "the journal was made by a newer varnok (schema " + std::to_string(version) + ")";
            ok = false;
        }
        if (ok && version < kSchemaVersion) {
            ok = Exec(kSchema, error) &&
                 Exec("PRAGMA application_id=" + std::to_string(kApplicationId), error) &&
                 Exec("PRAGMA user_version=" + std::to_string(kSchemaVersion), error);
        }
        if (!ok) {
            std::string ignored;
            Exec("ROLLBACK", ignored);
            return false;
        }
        return Exec("COMMIT", error);
    }

    // Whether the database is a journal, or empty (in a transaction, so
    // that both answers are of one moment).
    bool IsJournalOrNew(std::string& error) {
        int applicationId = 0;
        int tables = 0;
        if (!QueryInt("PRAGMA application_id", applicationId, error) ||
            !QueryInt("SELECT count(*) FROM sqlite_schema", tables, error)) {
            return false;
        }
        if (tables > 0 && applicationId != kApplicationId) {
            error = "the file is a database of another program, not a journal of records";
            return false;
        }
        return true;
    }

    // Records begun or finished by several threads at once (batch's
    // workers) share commits: those that arrive while one commit is being
    // written go together in the next, one write to the disk for all of
    // them, and each thread returns only once its own record is committed.
    bool Begin(const LoadRecord& record, std::string& error) override {
        LoadRecord begun = record;
        return Submit(Ticket::Kind::Begin, begun, error);
    }

    bool Finish(LoadRecord& record, std::string& error) override {
        return Submit(Ticket::Kind::Finish, record, error);
    }

    std::optional<std::vector<LoadRecord>> List(const RecordFilter& filter,
                                                std::string& error) override {
        std::string sql = std::string("SELECT ") + kColumns + " FROM records WHERE 1";
        if (filter.serial) sql += " AND serial = ?1";
        if (filter.file) sql += " AND file = ?2";
        if (filter.since) sql += " AND started >= ?3";
        if (filter.until) sql += " AND started < ?4";
        if (filter.station) sql += " AND station = ?5";
        if (filter.outcome) sql += " AND outcome = ?6";
        sql += " ORDER BY started DESC, id";
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, sql);
        if (!s.Ok()) return NoRows(error);
        if (filter.serial) s.Bind(1, std::optional<int>(filter.serial));
        if (filter.file) s.Bind(2, *filter.file);
        if (filter.since) s.Bind(3, *filter.since);
        if (filter.until) s.Bind(4, *filter.until);
        if (filter.station) s.Bind(5, *filter.station);
        if (filter.outcome) s.Bind(6, std::string(tool::RecordOutcomeName(*filter.outcome)));
        return Rows(s, error);
    }

    std::optional<std::vector<LoadRecord>> Chains(std::string& error) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, std::string("SELECT ") + kColumns +
                             " FROM records WHERE seq > 0 ORDER BY station, seq");
        if (!s.Ok()) return NoRows(error);
        return Rows(s, error);
    }

    std::optional<std::vector<LoadRecord>> Pending(std::string& error) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        Statement s(db_, std::string("SELECT ") + kColumns +
                             " FROM records WHERE id IN (SELECT id FROM waiting) "
                             "ORDER BY station, seq");
        if (!s.Ok()) return NoRows(error);
        return Rows(s, error);
    }

    std::optional<std::int64_t> PendingCount(std::string& error) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        int count = 0;
        if (!QueryInt("SELECT count(*) FROM waiting", count, error)) {
            return std::nullopt;
        }
        return count;
    }

    bool MarkPushed(const std::vector<std::string>& ids, std::string& error) override {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (!Exec("BEGIN IMMEDIATE", error)) return false;
        bool ok = true;
        {
            Statement s(db_, "DELETE FROM waiting WHERE id = ?");
            ok = s.Ok() || Failed(error);
            for (std::size_t i = 0; ok && i < ids.size(); ++i) {
                sqlite3_reset(s.Get());
                s.Bind(1, ids[i]);
                ok = Step(s, error);
            }
        }
        if (!ok || !Exec("COMMIT", error)) {
            std::string ignored;
            Exec("ROLLBACK", ignored);
            return false;
        }
        return true;
    }

private:
    // One thread's record waiting to be begun or finished, and how its
    // commit went.
    struct Ticket {
        enum class Kind { Begin, Finish };
        Kind kind = Kind::Begin;
        LoadRecord* record = nullptr;  // Finish: its chain position and hash are set
        bool done = false;
        bool ok = false;
        std::string error;
    };

    bool Submit(Ticket::Kind kind, LoadRecord& record, std::string& error) {
        Ticket ticket;
        ticket.kind = kind;
        ticket.record = &record;
        std::unique_lock<std::mutex> group(groupMutex_);
        waiting_.push_back(&ticket);
        while (!ticket.done) {
            if (committing_) {
                groupDone_.wait(group);
                continue;
            }
            committing_ = true;
            std::vector<Ticket*> tickets;
            tickets.swap(waiting_);
            group.unlock();
            CommitGroup(tickets);
            group.lock();
            for (Ticket* t : tickets) t->done = true;
            committing_ = false;
            groupDone_.notify_all();
        }
        error = ticket.error;
        return ticket.ok;
    }

    // Writes the tickets' records in one transaction, in the order they
    // came (a station's chain takes finished records in that order): each
    // within a savepoint of its own, so that one that cannot be written
    // fails alone; a commit that fails fails all. Called without
    // groupMutex_; the caller marks the tickets done.
    void CommitGroup(const std::vector<Ticket*>& tickets) {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string error;
        if (!Exec("BEGIN IMMEDIATE", error)) {
            for (Ticket* t : tickets) t->error = error;
            return;
        }
        std::vector<LoadRecord> written(tickets.size());
        for (std::size_t i = 0; i < tickets.size(); ++i) {
            Ticket& t = *tickets[i];
            written[i] = *t.record;
            if (!Exec("SAVEPOINT one", t.error)) continue;
            t.ok = t.kind == Ticket::Kind::Begin ? InsertBegun(written[i], t.error)
                                                 : WriteFinished(written[i], t.error);
            std::string ignored;
            if (!t.ok) Exec("ROLLBACK TO one", ignored);
            Exec("RELEASE one", ignored);
        }
        if (!Exec("COMMIT", error)) {
            std::string ignored;
            Exec("ROLLBACK", ignored);
            for (Ticket* t : tickets) {
                t->ok = false;
                t->error = error;
            }
            return;
        }
        for (std::size_t i = 0; i < tickets.size(); ++i) {
            if (tickets[i]->ok && tickets[i]->kind == Ticket::Kind::Finish) {
                *tickets[i]->record = written[i];
            }
        }
    }

    // Inserts the record as begun: outcome unfinished, outside any chain.
    bool InsertBegun(LoadRecord& begun, std::string& error) {
        begun.outcome = RecordOutcome::Unfinished;
        begun.ended.reset();
        begun.exitStatus.reset();
        begun.previous.reset();
        begun.hash.reset();
        begun.chainSeq = 0;
        Statement s(db_, std::string("INSERT INTO records (") + kColumns +
                             ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
        if (!s.Ok()) return Failed(error);
        BindRecord(s, begun, 1);
        return Step(s, error);
    }

    // Finishes the begun record of finished's id: the next place in its
    // station's chain, the hash of the one before and its own; it then
    // waits for the server.
    bool WriteFinished(LoadRecord& finished, std::string& error) {
        Statement head(db_,
                       "SELECT hash, seq FROM records WHERE station = ? AND seq > 0 "
                       "ORDER BY seq DESC LIMIT 1");
        if (!head.Ok()) return Failed(error);
        head.Bind(1, finished.station);
        const int rc = sqlite3_step(head.Get());
        finished.previous.reset();
        finished.chainSeq = 1;
        if (rc == SQLITE_ROW) {
            finished.previous = head.Text(0);
            finished.chainSeq = sqlite3_column_int64(head.Get(), 1) + 1;
        } else if (rc != SQLITE_DONE) {
            return Failed(error);
        }
        finished.hash = tool::RecordHash(finished);
        Statement update(db_, std::string("UPDATE records SET (") + kColumns +
                                  ") = (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?) "
                                  "WHERE id = ? AND outcome = 'unfinished'");
        if (!update.Ok()) return Failed(error);
        BindRecord(update, finished, 1);
        update.Bind(24, finished.id);
        if (!Step(update, error)) return false;
        if (sqlite3_changes(db_) != 1) {
            error = "the record " + finished.id + " was never begun in this journal";
            return false;
        }
        Statement wait(db_, "INSERT INTO waiting (id) VALUES (?)");
        if (!wait.Ok()) return Failed(error);
        wait.Bind(1, finished.id);
        return Step(wait, error);
    }

    bool Failed(std::string& error) const {
        error = ErrorText(db_);
        return false;
    }

    std::optional<std::vector<LoadRecord>> NoRows(std::string& error) const {
        Failed(error);
        return std::nullopt;
    }

    bool Exec(const std::string& sql, std::string& error) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
        error = message != nullptr ? message : ErrorText(db_);
        if (const int code = sqlite3_system_errno(db_); code != 0 && message != nullptr) {
            error += std::string(" (") + std::strerror(code) + ")";
        }
        sqlite3_free(message);
        return false;
    }

    bool QueryInt(const std::string& sql, int& value, std::string& error) {
        Statement s(db_, sql);
        if (!s.Ok()) return Failed(error);
        const int rc = sqlite3_step(s.Get());
        if (rc != SQLITE_ROW) return Failed(error);
        value = sqlite3_column_int(s.Get(), 0);
        return true;
    }

    bool Step(Statement& s, std::string& error) {
        return sqlite3_step(s.Get()) == SQLITE_DONE || Failed(error);
    }

    std::optional<std::vector<LoadRecord>> Rows(Statement& s, std::string& error) {
        std::vector<LoadRecord> rows;
        for (;;) {
            const int rc = sqlite3_step(s.Get());
            if (rc == SQLITE_DONE) return rows;
            if (rc != SQLITE_ROW) return NoRows(error);
            rows.push_back(RecordOfRow(s));
        }
    }

    // WAL mode. Another process making the same new journal at this moment
    // may hold the lock that the switch needs: it is tried again.
    bool SetWal(std::string& error) {
        for (int attempt = 0;; ++attempt) {
            Statement s(db_, "PRAGMA journal_mode=WAL");
            if (!s.Ok()) return Failed(error);
            const int rc = sqlite3_step(s.Get());
            if (rc == SQLITE_ROW) {
                const std::optional<std::string> mode = s.Text(0);
                if (mode == "wal") return true;
                error =
                    "the journal cannot be kept in WAL mode here (mode " + mode.value_or("?") + ")";
                return false;
            }
            if (rc != SQLITE_BUSY || attempt >= 200) return Failed(error);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    sqlite3* db_;
    std::mutex mutex_;
    // The group commits of Begin and Finish: the records waiting, and
    // whether a thread is committing a group now.
    std::mutex groupMutex_;
    std::condition_variable groupDone_;
    std::vector<Ticket*> waiting_;
    bool committing_ = false;
};

}  // namespace

std::unique_ptr<tool::RecordJournal> OpenSqliteJournal(const std::string& path,
                                                       std::string& error) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(
        path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        error = db != nullptr ? ErrorText(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        // A new journal that could not be made: the folder says why.
        const std::string::size_type slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
        if (access(path.c_str(), F_OK) != 0 && access(folder.c_str(), W_OK | X_OK) != 0) {
            error = "no file can be made in " + folder + " (" + std::strerror(errno) + ")";
        }
        return nullptr;
    }
    // The journal is checkpointed as it grows, not each time a varnok
    // closes it: that would cost every load two more syncs.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    auto journal = std::make_unique<SqliteJournal>(db);
    if (!journal->Prepare(error)) return nullptr;
    return journal;
}

}  // namespace varnok::records
