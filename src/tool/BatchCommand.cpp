// varnok batch: finds every meter on the scanned ports, gives each its own
// file of a folder, loads them side by side and keeps a record of each
// meter identified. The bench and its workers are in BatchBench and
// BatchWorker, the display in BatchDisplay, the end in BatchSummary and
// BatchJson.
#include <memory>

#include "tool/BatchBench.h"
#include "tool/BatchCopies.h"
#include "tool/BatchFolder.h"
#include "tool/BatchJson.h"
#include "tool/BatchReport.h"
#include "tool/BatchSummary.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/PortTargets.h"
#include "tool/ToolMain.h"
#include "tool/records/RecordKeeper.h"

namespace varnok::tool {

namespace {

// A run that ends before any port is touched: what could not be used, and
// why.
int BatchRefused(const Options& o, Environment& env, const std::string& what, const char* key,
                 int status, const std::string& error) {
    std::fprintf(env.err, "varnok: %s: %s\n", what.c_str(), error.c_str());
    if (o.json) PrintJson(env.out, BatchRefusedJson(o, key, status, what + ": " + error));
    return status;
}

int BatchFileRefused(const Options& o, Environment& env, const std::string& what,
                     const std::string& error) {
    const OutcomeFacts facts = FactsOf(LoadOutcome::FileFailed);
    return BatchRefused(o, env, what, facts.key, facts.exitStatus, error);
}

// The journal cannot be used: nothing is sent to any meter.
int BatchJournalRefused(const Options& o, Environment& env, const std::string& error) {
    const std::string journal = PlacesOf(o, env).journalPath;
    const OutcomeFacts facts = FactsOf(BatchEnd::NoJournal);
    std::fputs(JournalFailureText(journal, error).c_str(), env.err);
    if (o.json) {
        Json result = BatchRefusedJson(o, facts.key, facts.exitStatus, error);
        PutName(result, "journal", journal);
        PrintJson(env.out, result);
    }
    return facts.exitStatus;
}

}  // namespace

int BatchCommand(const Options& o, Environment& env) {
    const std::string& folder = o.files.front();
    std::FILE* human = o.json ? env.err : env.out;
    std::string error;
    if (!env.openPorts || env.folders == nullptr) {
        return BatchRefused(o, env, "batch", "usage", exit_status::Usage,
                            Tr("this system gives no port layer for a bench",
                               "эта система не даёт портов для стенда"));
    }
    std::optional<std::vector<PortTarget>> targets = TargetsOf(o, env, error);
    if (!targets) {
        return BatchRefused(o, env, "--port", "usage", exit_status::Usage, error);
    }
    if (targets->empty()) {
        // The window's sixteen numbers, as it scans them.
        const std::unique_ptr<PortLayer> window = env.openPorts(std::nullopt);
        for (int n = kFirstPortNo; n <= kLastPortNo; ++n)
            targets->push_back({n, window->NameOf(n)});
    }
    // The journal and the report are opened first: nothing is sent unless
    // every meter's load can be recorded.
    const std::unique_ptr<RecordKeeper> keeper = RecordKeeper::Open(o, env, error);
    if (!keeper) return BatchJournalRefused(o, env, error);
    RecordReport report;
    if (!o.reportPath.empty()) {
        std::FILE* file = env.openFile ? env.openFile(o.reportPath, "ab")
                                       : std::fopen(o.reportPath.c_str(), "ab");
        if (!report.Open(file, o.reportPath)) {
            return BatchFileRefused(o, env, o.reportPath,
                                    Tr("the report cannot be written", "отчёт не записывается"));
        }
    }
    std::optional<std::vector<FolderFile>> files = ReadFolder(*env.folders, folder, error);
    if (!files) {
        return BatchFileRefused(o, env, folder,
                                Tr("the folder cannot be read: ", "папка не читается: ") + error);
    }
    CopyFolder copies(*env.folders);
    if (!copies.Make(error)) {
        return BatchFileRefused(o, env, folder,
                                Tr("no private folder for the files being loaded: ",
                                   "нет личной папки для загружаемых файлов: ") +
                                    error);
    }
    if (o.noRecord) {
        std::fputs(Tr("No record of this run is kept (--no-record).\n",
                      "Запись об этом запуске не ведётся (--no-record).\n"),
                   human);
    }

    Bench bench(o, env, std::move(*targets), std::move(*files), copies, *keeper, NewUuid());
    {
        // A stop signal from here on ends the bench in order.
        const std::shared_ptr<void> stops =
            env.catchStops ? env.catchStops([&bench] { bench.Stop(); }) : nullptr;
        bench.Run();
    }
    const BenchSummary summary = Summarise(bench, human);
    OutcomeFacts run = summary.run;
    if (bench.JournalFailed()) {
        std::fputs(JournalFailureText(
                       keeper->Places().journalPath,
                       Tr("a record could not be committed", "запись не удалось сохранить"), false)
                       .c_str(),
                   env.err);
    }
    const PushReport push = keeper->PushWaiting();
    std::fputs(PushText(push).c_str(), human);
    if (!o.reportPath.empty() && !report.Write(bench.Records())) {
        std::fprintf(
            env.err, "varnok: %s: %s\n", o.reportPath.c_str(),
            Tr("the report could not be written in full", "отчёт не удалось записать полностью"));
        if (!bench.JournalFailed()) run = FactsOf(LoadOutcome::FileFailed);
    }
    if (o.json) PrintJson(env.out, BatchResultJson(o, bench, summary, run, push));
    return run.exitStatus;
}

}  // namespace varnok::tool
