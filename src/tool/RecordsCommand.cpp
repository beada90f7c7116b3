/*
 * Carries out the records command: lists records, checks their chains, pushes the journal to a
 * server or prepares a server. List and Verify share ReadRecords, which picks the source and is
 * handed the actual reading as a function. Sync and Init first make sure that a server is named. A
 * step that cannot go on ends in Refused, which prints the message and returns the exit status for
 * the caller to pass up. With --json, stdout carries only the JSON result, and messages for people
 * go to stderr.
 */
#include "tool/RecordsCommand.h"

#include <functional>
#include <map>

#include "tool/Format.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/Output.h"
#include "tool/records/ChainCheck.h"
#include "tool/records/RecordKeeper.h"

namespace varnok::tool {

namespace {

// Ends the command with a message, and with --json a result.
int Refused(const Options& o, Environment& env, int status, const std::string& outcome,
            const std::string& text) {
    std::fputs(text.c_str(), env.err);
    // Adds a line end only where the message lacks one. The test for empty comes first because
    // back() needs at least one character.
    if (!text.empty() && text.back() != '\n') std::fputc('\n', env.err);
    if (o.json) {
        Json result = {{"command", "records"},
                       {"action", o.action},
                       {"exit_status", status},
                       {"outcome", outcome},
                       {"error", TextValue(text)}};
        PrintJson(env.out, result);
    }
    return status;
}

std::unique_ptr<RecordJournal> OpenJournal(const RecordPlaces& places, Environment& env,
                                           std::string& error) {
    // Either lack, of an opener or of a path, means that there is no journal. Null comes back with
    // the reason in error, and the caller decides whether that ends the command: it does for Sync,
    // but not for a List that reads the server.
    if (!env.openJournal || places.journalPath.empty()) {
        error =
            Tr("this system keeps no journal of records", "эта система не ведёт журнал записей");
        return nullptr;
    }
    return env.openJournal(places.journalPath, places.defaultJournal, error);
}

// What a listing or a check reads of a store of records.
using Reader =
    std::function<std::optional<std::vector<LoadRecord>>(RecordSource&, std::string& error)>;

// Reads the records from the server with --server, else from the journal
// (null: it could not be opened, and error says why). nullopt when they
// cannot be read: the command has then been ended, with its status in
// status.
std::optional<std::vector<LoadRecord>> ReadRecords(const Options& o, Environment& env,
                                                   const RecordPlaces& places,
                                                   RecordJournal* journal, std::string& error,
                                                   const Reader& read, int& status) {
    std::optional<std::vector<LoadRecord>> records;
    // Only o.serverUri turns the reading to the server. The URI in places, which Sync and Init
    // use, has no say here, so a listing can read the journal although places names a server.
    if (!o.serverUri.empty()) {
        std::unique_ptr<RecordServer> server =
            env.openServer ? env.openServer(o.serverUri, error) : nullptr;
        // A server that did not open leaves records unset, so a failed opening and a failed
        // reading share the refusal below. The records are held by value and outlive the server,
        // which is closed at the end of this block.
        if (server) records = read(*server, error);
        if (!records) {
            status = Refused(o, env, exit_status::NoServer, "server_error", "varnok: " + error);
        }
        return records;
    }
    // For a null journal, error must still hold what OpenJournal wrote, since the refusal below
    // builds its text from it. Callers therefore pass the same string to both.
    if (journal != nullptr) records = read(*journal, error);
    if (!records) {
        status = Refused(o, env, exit_status::NoJournal, "journal_error",
                         JournalFailureText(places.journalPath, error, false));
    }
    return records;
}

// Where a listing or a check reads from, in a word for --json.
const char* SourceOf(const Options& o) { return o.serverUri.empty() ? "journal" : "server"; }

// sync and init need a server; false once the command has been ended.
bool ServerNamed(const Options& o, Environment& env, const RecordPlaces& places, int& status) {
    // status is written only when the answer is false; on true the caller must not use it.
    if (!places.serverUri.empty()) return true;
    status = Refused(o, env, exit_status::Usage, "usage",
                     Format(Tr("varnok: records %s needs a server: --server URI or VARNOK_SERVER",
                               "varnok: records %s требует сервер: --server URI или "
                               "VARNOK_SERVER"),
                            o.action.c_str()));
    return false;
}

// Text options left empty leave their fields unset. An until of ten characters is taken as a date
// D and becomes "DT99", which as text sorts after "DT23:59:59" and before the next day. A longer
// value is passed on as it is.
RecordFilter FilterOf(const Options& o) {
    RecordFilter f;
    f.serial = o.serial;
    if (!o.fileName.empty()) f.file = o.fileName;
    if (!o.since.empty()) f.since = o.since;
    // A date alone takes the whole day; a time is the first moment not taken.
    if (!o.until.empty()) f.until = o.until.size() == 10 ? o.until + "T99" : o.until;
    if (!o.station.empty()) f.station = o.station;
    if (!o.outcome.empty()) f.outcome = RecordOutcomeFromName(o.outcome);
    return f;
}

std::string Or(const std::optional<std::string>& text, const char* none = "-") {
    return text ? *text : std::string(none);
}

std::string NumberOr(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string("-");
}

// Missing values show as "-", so a record with type 12 and no version reads "12/-". Or and
// NumberOr return temporary strings, whose c_str() pointers last until the whole return expression
// has been evaluated; keeping such a pointer in a variable first would leave it dangling.
std::string RecordLine(const LoadRecord& r) {
    return Format("%s  %-11s %s  %s  %s  %s %s/%s %s %s  %s  %s\n", r.started.c_str(),
                  RecordOutcomeName(r.outcome), r.station.c_str(), r.operatorName.c_str(),
                  Or(r.device).c_str(), Tr("type/version", "тип/версия"), NumberOr(r.type).c_str(),
                  NumberOr(r.version).c_str(), Tr("serial", "сер.№"), NumberOr(r.serial).c_str(),
                  Or(r.file).c_str(), r.status.c_str());
}

int List(const Options& o, Environment& env) {
    const RecordPlaces places = PlacesOf(o, env);
    std::string error;
    // Opened also when the server is read: it tells what waits for it.
    std::unique_ptr<RecordJournal> journal = OpenJournal(places, env, error);
    int status = exit_status::Done;
    // The journal may be null here. That ends the listing only when the journal is the source;
    // with --server the records are still listed and only the pending count is unknown.
    const std::optional<std::vector<LoadRecord>> records = ReadRecords(
        o, env, places, journal.get(), error,
        [&o](RecordSource& source, std::string& e) { return source.List(FilterOf(o), e); }, status);
    if (!records) return status;
    // Failing to count does not fail the listing, so the reason is dropped.
    std::string ignored;
    // -1: the journal cannot say.
    const std::int64_t pending =
        journal ? journal->PendingCount(ignored).value_or(-1) : std::int64_t{-1};
    // Tested before csv, so --json wins when both are given.
    if (o.json) {
        Json list = Json::array();
        for (const LoadRecord& r : *records) list.push_back(RecordJson(r));
        Json result = {{"command", "records"},
                       {"action", "list"},
                       {"exit_status", 0},
                       {"source", SourceOf(o)},
                       {"records", list}};
        // Null says that the count is unknown, 0 that nothing waits. The text form speaks only of
        // a count above 0 and does not tell these two apart.
        result["pending"] = pending >= 0 ? Json(pending) : Json(nullptr);
        PrintJson(env.out, result);
    } else if (o.csv) {
        // The CSV has no closing count or pending note, so the output holds nothing but the header
        // and the records. No line ends are added here.
        std::string text = RecordCsvHeader();
        for (const LoadRecord& r : *records) text += RecordCsvLine(r);
        std::fputs(text.c_str(), env.out);
    } else {
        std::string text;
        for (const LoadRecord& r : *records) text += RecordLine(r);
        text += Format(Tr("%zu records", "записей: %zu"), records->size());
        if (pending > 0) {
            // The cast makes the argument fit %lld, as std::int64_t is plain long on some systems.
            text += Format(Tr("; %lld wait for the server", "; ждут отправки на сервер: %lld"),
                           static_cast<long long>(pending));
        }
        std::fputs((text + "\n").c_str(), env.out);
    }
    return exit_status::Done;
}

// Reads the chains, lets CheckChains find the breaks, then gives each station its line and its
// JSON object. A break is a result and not a refusal: the full report is still printed, and only
// the exit status turns to NotSound.
int Verify(const Options& o, Environment& env) {
    const RecordPlaces places = PlacesOf(o, env);
    std::string error;
    // Unlike List, this has no pending count to show, so with --server the journal is not opened.
    // ReadRecords then does not touch the null pointer, because its server branch returns first.
    const std::unique_ptr<RecordJournal> journal =
        o.serverUri.empty() ? OpenJournal(places, env, error) : nullptr;
    int readStatus = exit_status::Done;
    const std::optional<std::vector<LoadRecord>> chains = ReadRecords(
        o, env, places, journal.get(), error,
        [](RecordSource& source, std::string& e) { return source.Chains(e); }, readStatus);
    if (!chains) return readStatus;
    const std::vector<ChainBreak> breaks = CheckChains(*chains);
    // The map gives the stations in sorted order, so the report does not depend on the order of
    // the records. A station appears only if it has at least one record.
    std::map<std::string, std::int64_t> counts;
    for (const LoadRecord& r : *chains) ++counts[r.station];
    std::string text;
    Json stations = Json::array();
    for (const auto& [station, count] : counts) {
        // Points into breaks, which stays unchanged while the stations are reported; null means
        // that this station's chain holds.
        const ChainBreak* broken = nullptr;
        for (const ChainBreak& b : breaks) {
            if (b.station == station) broken = &b;
        }
        Json s = {{"station", TextValue(station)}, {"records", count}};
        if (broken == nullptr) {
            text += Format(Tr("station %s: %lld records, the chain holds\n",
                              "станция %s: записей %lld, цепочка цела\n"),
                           station.c_str(), static_cast<long long>(count));
            // Set to null instead of being left out, so that each station's object has the same
            // members whether its chain holds or breaks.
            s["break"] = nullptr;
            s["record"] = nullptr;
        } else {
            // The last text serves any kind other than Altered and Missing, so a new kind would be
            // worded that way until it gets a branch of its own.
            const char* what = broken->kind == ChainBreak::Kind::Altered
                                   ? Tr("was altered", "изменена")
                               : broken->kind == ChainBreak::Kind::Missing
                                   ? Tr("follows a removed record", "следует за удалённой записью")
                                   : Tr("does not follow the record before it: a record was "
                                        "removed or slipped in",
                                        "не следует за предыдущей: запись удалена или вставлена");
            text += Format(Tr("station %s: %lld records, the chain breaks: record %s %s\n",
                              "станция %s: записей %lld, цепочка нарушена: запись %s %s\n"),
                           station.c_str(), static_cast<long long>(count), broken->recordId.c_str(),
                           what);
            s["break"] = ChainBreakKey(broken->kind);
            s["record"] = broken->recordId;
        }
        stations.push_back(s);
    }
    // Without records the loop adds no line, and this keeps the text from being empty.
    if (counts.empty()) text += Tr("no finished records\n", "завершённых записей нет\n");
    const int status = breaks.empty() ? exit_status::Done : exit_status::NotSound;
    std::fputs(text.c_str(), o.json ? env.err : env.out);
    if (o.json) {
        Json result = {{"command", "records"},
                       {"action", "verify"},
                       {"exit_status", status},
                       {"source", SourceOf(o)},
                       {"outcome", breaks.empty() ? "intact" : "broken"},
                       {"stations", stations}};
        PrintJson(env.out, result);
    }
    return status;
}

int Sync(const Options& o, Environment& env) {
    const RecordPlaces places = PlacesOf(o, env);
    // This status exists only inside the if and carries the refusal's code; the one further down
    // belongs to the push.
    if (int status = 0; !ServerNamed(o, env, places, status)) return status;
    std::string error;
    std::unique_ptr<RecordJournal> journal = OpenJournal(places, env, error);
    // Here a missing journal ends the command, since the journal is what gets pushed.
    if (!journal) {
        return Refused(o, env, exit_status::NoJournal, "journal_error",
                       JournalFailureText(places.journalPath, error, false));
    }
    const PushReport report = PushJournal(*journal, env, places.serverUri);
    const int status = report.error.empty() ? exit_status::Done : exit_status::NoServer;
    // Printed after a failed push too, so the report is shown whatever the exit status.
    std::fputs(PushText(report).c_str(), o.json ? env.err : env.out);
    if (o.json) {
        Json result = {{"command", "records"}, {"action", "sync"}, {"exit_status", status}};
        result["outcome"] = report.error.empty() ? "done" : "server_error";
        result["records"] = PushJson(report);
        PrintJson(env.out, result);
    }
    return status;
}

int Init(const Options& o, Environment& env) {
    const RecordPlaces places = PlacesOf(o, env);
    if (int status = 0; !ServerNamed(o, env, places, status)) return status;
    // The messages show this name and not the URI; "?" stands in when the environment cannot
    // supply one.
    const std::string name = env.serverName ? env.serverName(places.serverUri) : "?";
    std::string error;
    std::unique_ptr<RecordServer> server =
        env.openServer ? env.openServer(places.serverUri, error) : nullptr;
    // The null test comes first, so Init is called only on an opened server. Both failures leave
    // through the same refusal.
    if (!server || !server->Init(error)) {
        return Refused(o, env, exit_status::NoServer, "server_error", "varnok: " + error);
    }
    std::fprintf(o.json ? env.err : env.out,
                 Tr("the server %s is ready for records\n", "сервер %s готов принимать записи\n"),
                 name.c_str());
    if (o.json) {
        PrintJson(env.out, Json{{"command", "records"},
                                {"action", "init"},
                                {"exit_status", 0},
                                {"outcome", "done"},
                                {"server", TextValue(name)}});
    }
    return exit_status::Done;
}

}  // namespace

int RecordsCommand(const Options& o, Environment& env) {
    if (o.action == "verify") return Verify(o, env);
    if (o.action == "sync") return Sync(o, env);
    if (o.action == "init") return Init(o, env);
    // Any action other than the three above, an empty one included, lists the records.
    return List(o, env);
}

}  // namespace varnok::tool
