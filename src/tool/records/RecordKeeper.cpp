/*
 * Settles where the records of a run go, stamps new records with the run's identity, and passes
 * them to the journal first and the server after. Open fixes the places once; NewRecord, Begin and
 * Finish then serve each load, and PushWaiting sends what the journal still holds. A keeper
 * without a journal answers Begin and Finish with true and pushes nothing, so callers need no
 * separate path for it. A push never returns a bare failure: its result travels in a PushReport,
 * which PushText and PushJson turn into output.
 */
#include "tool/records/RecordKeeper.h"

#include "frontend/BuildIdentity.h"
#include "frontend/Version.h"
#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

namespace {

// A variable set to an empty text counts as unset, so the caller falls through to its next choice.
std::optional<std::string> Variable(const Environment& env, const char* name) {
    if (!env.variable) return std::nullopt;
    std::optional<std::string> value = env.variable(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

}  // namespace

// Each place is taken from the option first, then the variable, then the system: with --journal a
// and VARNOK_JOURNAL=b the path is a. The operator has no variable, and the server has no system
// default, so its address may stay empty.
RecordPlaces PlacesOf(const Options& o, const Environment& env) {
    RecordPlaces p;
    if (!o.journalPath.empty()) {
        p.journalPath = o.journalPath;
    } else if (const std::optional<std::string> v = Variable(env, "VARNOK_JOURNAL")) {
        p.journalPath = *v;
    } else {
        p.journalPath = env.defaultJournalPath;
        p.defaultJournal = true;
    }
    // For the records command the station option does not name this PC; the variable or the host
    // name does.
    if (o.command != "records" && !o.station.empty()) {
        p.station = o.station;
    } else if (const std::optional<std::string> v = Variable(env, "VARNOK_STATION")) {
        p.station = *v;
    } else {
        p.station = env.hostName;
    }
    p.operatorName = !o.operatorName.empty() ? o.operatorName : env.loginName;
    if (!o.serverUri.empty()) {
        p.serverUri = o.serverUri;
    } else if (const std::optional<std::string> v = Variable(env, "VARNOK_SERVER")) {
        p.serverUri = *v;
    }
    // Done last, so that a name from any of the sources ends up as valid UTF-8.
    p.station = MakeText(p.station);
    p.operatorName = MakeText(p.operatorName);
    return p;
}

std::unique_ptr<RecordKeeper> RecordKeeper::Open(const Options& o, Environment& env,
                                                 std::string& error) {
    RecordPlaces places = PlacesOf(o, env);
    // An empty path is an error only when a journal would really be opened; with --no-record, or
    // on a system without journals, it does not matter.
    if (!o.noRecord && env.openJournal && places.journalPath.empty()) {
        error = Tr("no place for it is known (HOME is not set)",
                   "его место неизвестно (HOME не задан)");
        return nullptr;
    }
    if (o.noRecord || !env.openJournal) {
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<RecordKeeper>(new RecordKeeper(env, std::move(places), nullptr));
    }
    // The path is read here, before places is moved into the keeper below.
    std::unique_ptr<RecordJournal> journal =
        env.openJournal(places.journalPath, places.defaultJournal, error);
    if (!journal) return nullptr;
    return std::unique_ptr<RecordKeeper>(
        new RecordKeeper(env, std::move(places), std::move(journal)));
}

// The outcome stays at its default, Unfinished, and the hash stays unset, which is the state Begin
// commits.
LoadRecord RecordKeeper::NewRecord(const std::optional<std::string>& batch) const {
    LoadRecord r;
    r.id = NewUuid();
    r.batch = batch;
    r.station = places_.station;
    r.operatorName = places_.operatorName;
    r.started = UtcNowMs();
    // The version and the commit it was built from ("2.3+95a46079fc46"),
    // so that a record names the very build that sent the file.
    const std::string commit = BuildCommit();
    // With an unknown commit the bare version stands alone, such as "2.3".
    r.programVersion = std::string(VARNOK_VERSION) + (commit == "unknown" ? "" : "+" + commit);
    return r;
}

bool RecordKeeper::Begin(const LoadRecord& record, std::string& error) {
    return !journal_ || journal_->Begin(record, error);
}

// The record is not const because the journal writes its chain position, previous and hash back
// into it; without a journal they stay unset.
bool RecordKeeper::Finish(LoadRecord& record, std::string& error) {
    return !journal_ || journal_->Finish(record, error);
}

PushReport RecordKeeper::PushWaiting() {
    if (!journal_) return {};
    return PushJournal(*journal_, env_, places_.serverUri);
}

// Reads the waiting records, sends them, and only then marks them as pushed. If the marking fails,
// pushed stays 0 with the reason in error, and the records are offered again next time; the server
// keeps a record it already has, matched by id, so a repeat does no harm.
PushReport PushJournal(RecordJournal& journal, Environment& env, const std::string& serverUri) {
    PushReport report;
    std::string ignored;
    if (serverUri.empty()) {
        // Nothing is tried without a server, but the count is still given; if it cannot be had,
        // waiting is left unset.
        report.waiting = journal.PendingCount(ignored);
        return report;
    }
    report.tried = true;
    report.server = env.serverName ? env.serverName(serverUri) : std::string("?");
    std::optional<std::vector<LoadRecord>> waiting = journal.Pending(report.error);
    std::unique_ptr<RecordServer> server;
    // With nothing waiting no server is opened, and the report says tried, 0 pushed and no error.
    if (waiting && !waiting->empty()) {
        if (!env.openServer) {
            report.error =
                Tr("this varnok reaches no server", "этот varnok не связывается с сервером");
        } else {
            server = env.openServer(serverUri, report.error);
        }
    }
    if (server && server->Push(*waiting, report.error)) {
        std::vector<std::string> ids;
        ids.reserve(waiting->size());
        for (const LoadRecord& r : *waiting) ids.push_back(r.id);
        if (journal.MarkPushed(ids, report.error)) {
            report.pushed = static_cast<std::int64_t>(ids.size());
        }
    }
    // Counted after the marking: 3 records sent and marked give pushed 3 and no longer count here.
    // A failed count goes to ignored, so it cannot overwrite the reason the push failed.
    report.waiting = journal.PendingCount(ignored);
    return report;
}

std::string JournalFailureText(const std::string& path, const std::string& error,
                               bool stoppedALoad) {
    if (!stoppedALoad) {
        return Format(Tr("varnok: the journal of records %s cannot be used: %s\n",
                         "varnok: журнал записей %s недоступен: %s\n"),
                      path.c_str(), error.c_str());
    }
    return Format(Tr("varnok: the journal of records %s cannot be used: %s\n"
                     "  The file was not sent. Name a journal that can be written with --journal "
                     "PATH (or VARNOK_JOURNAL),\n"
                     "  or load without a record with --no-record. The journal is left as it "
                     "is.\n",
                     "varnok: журнал записей %s недоступен: %s\n"
                     "  Файл не отправлен. Укажите записываемый журнал: --journal ПУТЬ "
                     "(или VARNOK_JOURNAL),\n"
                     "  или загрузите без записи: --no-record. Журнал оставлен как есть.\n"),
                  path.c_str(), error.c_str());
}

std::string PushText(const PushReport& report) {
    if (!report.tried) return {};
    // An unknown count is printed as -1; PushJson writes null for it.
    const long long waiting = report.waiting.value_or(-1);
    if (report.error.empty()) {
        return Format(Tr("records: %lld sent to %s, %lld waiting\n",
                         "записи: %lld отправлено на %s, ждут отправки: %lld\n"),
                      static_cast<long long>(report.pushed), report.server.c_str(), waiting);
    }
    return Format(Tr("records: the server %s did not take them: %s; %lld wait in the journal "
                     "(varnok records sync sends them)\n",
                     "записи: сервер %s их не принял: %s; ждут в журнале: %lld "
                     "(отправит varnok records sync)\n"),
                  report.server.c_str(), report.error.c_str(), waiting);
}

Json PushJson(const PushReport& report) {
    Json out = Json::object();
    // A null server means that none was named; pending can still hold a number then.
    out["server"] = report.tried ? TextValue(report.server) : Json(nullptr);
    out["pushed"] = report.pushed;
    out["pending"] = report.waiting ? Json(*report.waiting) : Json(nullptr);
    out["server_error"] = report.error.empty() ? Json(nullptr) : TextValue(report.error);
    return out;
}

}  // namespace varnok::tool
