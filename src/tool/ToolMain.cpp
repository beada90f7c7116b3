/*
 * Parses the arguments, answers help and version itself, and hands other commands to their
 * functions; inspect, probe and load are carried out here. Probe and load first resolve the port
 * and open what they must write to, then build a PortChain, the stack of wrappers between the
 * Loader and the system's port layer. The Loader drives the exchange, while the chain's observers
 * gather the ports tried and the instrument found. Load also hooks into ConsoleUi, so that its
 * journal record is begun before the file is sent and a second thread can show the transfer's
 * progress. Results come back as an exit status and, with --json, one JSON object.
 */
#include "tool/ToolMain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "frontend/BuildIdentity.h"
#include "frontend/Version.h"
#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/Loader.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/BatchFolder.h"
#include "tool/ConsoleUi.h"
#include "tool/FileInspection.h"
#include "tool/HolderReport.h"
#include "tool/InstrumentReport.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/Output.h"
#include "tool/PortDecorators.h"
#include "tool/PortTargets.h"
#include "tool/PortsCommand.h"
#include "tool/RecordsCommand.h"
#include "tool/records/RecordFacts.h"
#include "tool/records/RecordKeeper.h"

namespace varnok::tool {

namespace {

// An opener set in the environment takes the place of fopen. The result may be null, and the
// caller must close it.
std::FILE* OpenFile(Environment& env, const std::string& path, const char* mode) {
    return env.openFile ? env.openFile(path, mode) : std::fopen(path.c_str(), mode);
}

// Reads a whole file for inspection; never opens it for writing.
FileInspection InspectFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    try {
        FileVar file;
        file.OpenForReading(path);
        const std::int64_t size = file.Size();
        // The size is checked before the buffer is made, so a file of another size, however large,
        // is never read into memory.
        if (size != kTableFileSize && size != kParamFileSize) {
            file.Close();
            return InspectSizeAlone(path, size);  // its bytes tell nothing more
        }
        bytes.resize(static_cast<std::size_t>(size));
        file.Read(bytes.data(), bytes.size());
        file.Close();
        return InspectBytes(path, bytes);
    } catch (const FileError& e) {
        // A failure at any step becomes a result of its own, so one unreadable file does not keep
        // Inspect from the files after it.
        FileInspection f;
        f.name = path;
        f.readError = e;
        return f;
    }
}

int Inspect(const Options& o, Environment& env) {
    bool allSound = true;
    Json files = Json::array();
    for (const std::string& path : o.files) {
        const FileInspection f = InspectFile(path);
        // One unsound or unreadable file settles the status of the whole run, but the loop still
        // reports the files that follow.
        allSound = allSound && f.Sound() && !f.readError;
        if (o.json) {
            files.push_back(InspectionJson(f));
        } else {
            std::fputs(InspectionText(f).c_str(), env.out);
        }
    }
    const int status = allSound ? exit_status::Done : exit_status::NotSound;
    if (o.json) {
        Json result = {{"command", "inspect"}, {"files", files}, {"exit_status", status}};
        PrintJson(env.out, result);
    }
    return status;
}

// The JSON of a failed load file: its text, its kind and the system's number.
void PutFileError(Json& result, const std::optional<FileError>& error) {
    // The three members are put even without an error, as nulls, so the result has the same shape
    // either way.
    if (!error) {
        result["file_error"] = nullptr;
        result["file_error_kind"] = nullptr;
        result["system_error"] = nullptr;
        return;
    }
    result["file_error"] = FileErrorText(*error);
    result["file_error_kind"] = FileErrorKey(error->kind());
    // A system code of 0 stands for no number and is written as null, not as 0.
    result["system_error"] = error->systemCode() != 0 ? Json(error->systemCode()) : Json(nullptr);
}

// The attempt in words; for a held port, who holds it; for a failed open,
// why, where the layer tells.
std::string AttemptLine(const PortAttempt& a, const std::string& device,
                        const AttemptDetail& detail) {
    std::string line = AttemptText(a, device);
    if (detail.holder) line += "\n    " + HolderText(*detail.holder);
    if (!detail.whyNotOpened.empty()) line += "\n    " + detail.whyNotOpened;
    return line;
}

// What probe and load show of the scan as it happens: one line per port
// tried, and the port's member of the JSON result.
class ScanPrinter final : public ProbeObserver {
public:
    ScanPrinter(PortLayer& layer, std::FILE* human) : layer_(layer), human_(human) {}
    void PortTried(const PortAttempt& a) override {
        const AttemptDetail detail = DetailOf(a, layer_);
        const std::string device = layer_.NameOf(a.portNo);
        std::fprintf(human_, "%s\n", AttemptLine(a, device, detail).c_str());
        // Flushed line by line, so that each port shows while the scan is still running, even when
        // the output is buffered.
        std::fflush(human_);
        ports_.push_back(AttemptJson(a, device, detail));
    }
    const Json& PortsJson() const { return ports_; }

private:
    PortLayer& layer_;
    std::FILE* human_;
    Json ports_ = Json::array();
};

// The layers under the loader for probe and load, on the system's port
// layer (for the window's numbers, or for the one port given): an optional
// trace, the watch on discovery, the choice of one port, and the count of
// image bytes for the progress line.
struct PortChain {
    // The loader's calls enter at counter. With a port given and a trace, the stack below it is
    // onePort, watch, tracing, then the layer's own Ops(); with neither, it is watch and then
    // Ops(). Absent wrappers are null pointers, and the next one is built on whatever lies below.
    PortChain(Environment& env, const std::optional<PortTarget>& target, std::FILE* trace,
              std::FILE* human)
        : layer(env.openPorts(target)),
          printer(*layer, human),
          tracing(trace ? std::make_unique<TracingPortOps>(
                              layer->Ops(), layer->Time(), trace,
                              [l = layer.get()](int n) { return l->NameOf(n); })
                        : nullptr),
          watch(tracing ? static_cast<PortOps&>(*tracing) : layer->Ops(), observers,
                RefusalOf(*layer)),
          onePort(target ? std::make_unique<OnePortOps>(watch, target->portNo) : nullptr),
          counter(onePort ? static_cast<PortOps&>(*onePort) : watch) {
        observers.Add(printer);
        observers.Add(found);
    }
    // The name of the port the instrument answered on.
    std::string FoundName() const {
        const std::optional<PortAttempt>& f = found.Found();
        return f ? layer->NameOf(f->portNo) : std::string();
    }
    // Members are constructed in the order declared here, whatever the initializer list says. Each
    // wrapper is built from members above it, so layer must stay first and counter last;
    // destruction runs the other way, taking the wrappers down before what they stand on.
    std::unique_ptr<PortLayer> layer;
    ScanPrinter printer;
    FoundInstrument found;
    ProbeObservers observers;
    std::unique_ptr<TracingPortOps> tracing;
    ProbeWatch watch;
    std::unique_ptr<OnePortOps> onePort;
    WriteCounter counter;
};

Json InstrumentJsonOf(const PortChain& chain) {
    const std::optional<PortAttempt>& found = chain.found.Found();
    // Without an instrument this gives JSON null, so the "instrument" member is present in the
    // result all the same.
    if (!found) return nullptr;
    return InstrumentJson(DescribeInstrument(*found), chain.FoundName());
}

// The one port of probe or load: nullopt when none was given (the window's
// sixteen are scanned); false (with the reason in error) when the one given
// is no port of this system.
bool TargetOf(const Options& o, Environment& env, std::optional<PortTarget>& target,
              std::string& error) {
    const std::optional<std::vector<PortTarget>> targets = TargetsOf(o, env, error);
    if (!targets) return false;
    // Only the first target is taken. An empty list leaves target as it came, so callers must pass
    // it in empty for the scan of all the window's ports.
    if (!targets->empty()) target = targets->front();
    return true;
}

// The result of a command given a port that is no port of this system.
Json PortRefusedResult(const char* command, const std::string& error) {
    return {{"command", command},
            {"exit_status", exit_status::Usage},
            {"outcome", "usage"},
            {"error", TextValue(error)}};
}

// The result of a command that ended before it began: a file it needs
// cannot be used.
Json UnusableFileResult(const char* command, const std::string& key, const std::string& path,
                        const std::string& error) {
    Json result = {{"command", command}};
    PutName(result, key, path);
    result["exit_status"] = exit_status::FileFailed;
    // The key does double duty: it names the member that holds the path, and "trace" selects
    // trace_error where another key gives file_error.
    result["outcome"] = key == "trace" ? "trace_error" : "file_error";
    result["error"] = error;
    return result;
}

// An open file, closed by its owner on every path.
struct FileCloser {
    // unique_ptr does not call its deleter on a null pointer, so fclose is not reached when no
    // file was opened.
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using OwnedFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens the trace file; false (after a message) when it cannot be written.
bool OpenTrace(const Options& o, Environment& env, OwnedFile& trace) {
    trace.reset();
    // No trace path is a success with trace left null; PortChain then builds no tracing wrapper.
    if (o.tracePath.empty()) return true;
    trace.reset(OpenFile(env, o.tracePath, "w"));
    if (trace == nullptr) {
        std::fprintf(env.err, "varnok: %s: %s\n", o.tracePath.c_str(),
                     Tr("the trace file cannot be written", "файл трассировки не записывается"));
        return false;
    }
    std::fprintf(trace.get(),
                 "# varnok trace: seconds, port, then open RESULT DEVICE | > BYTE (to the "
                 "instrument) | < BYTE (from it) | < none RESULT | close\n");
    return true;
}

}  // namespace

ProbeRun RunProbe(const Options& o, Environment& env, std::FILE* human) {
    std::optional<PortTarget> target;
    std::string portError;
    if (!TargetOf(o, env, target, portError)) {
        std::fprintf(env.err, "varnok: %s\n", portError.c_str());
        return {exit_status::Usage, PortRefusedResult("probe", portError)};
    }
    // Declared before the chain so that it is closed after the chain is gone: the tracing wrapper
    // writes to this file through a bare pointer.
    OwnedFile trace;
    if (!OpenTrace(o, env, trace)) {
        return {exit_status::FileFailed,
                UnusableFileResult(
                    "probe", "trace", o.tracePath,
                    Tr("the trace file cannot be written", "файл трассировки не записывается"))};
    }
    PortChain chain(env, target, trace.get(), human);
    // A probe runs Connection() alone, not Load(), and its policy is to agree to nothing; no file
    // is named, hence the empty path.
    ConsoleUi ui(human, AnswerPolicy::AlwaysNo, "");
    Loader loader(chain.counter, ui, chain.layer->Time());
    loader.Connection();
    // The watch is finished before chain.found is read below. Load keeps the same order in its
    // onChooseFile hook.
    chain.watch.Finish();
    loader.ReleasePort();

    const OutcomeFacts facts = FactsOf(loader.Outcome());
    if (const std::optional<PortAttempt>& found = chain.found.Found()) {
        std::fputs(InstrumentText(DescribeInstrument(*found), chain.FoundName()).c_str(), human);
    } else {
        std::fputs(Tr("No instrument answered. `varnok ports` shows what stands in the way.\n",
                      "Ни один прибор не ответил. `varnok ports` покажет, что мешает.\n"),
                   human);
    }
    std::fflush(human);
    Json result = {{"command", "probe"},
                   {"exit_status", facts.exitStatus},
                   {"outcome", facts.key},
                   {"status", StatusTextOf(loader.Outcome())},
                   {"ports", chain.printer.PortsJson()},
                   {"instrument", InstrumentJsonOf(chain)}};
    return {facts.exitStatus, result};
}

int ProbeCommand(const Options& o, Environment& env) {
    // With --json the readable lines move to env.err, which leaves env.out holding nothing but the
    // JSON object.
    const ProbeRun run = RunProbe(o, env, o.json ? env.err : env.out);
    if (o.json) PrintJson(env.out, run.result);
    return run.status;
}

namespace {

// The progress line of a table transfer: the image bytes that have left the
// port (handed over minus what the system still holds in its output queue).
class TransferProgress {
public:
    TransferProgress(PortLayer& layer, ConsoleUi& ui, WriteCounter& counter, std::FILE* out,
                     bool live)
        : layer_(layer), ui_(ui), counter_(counter), out_(out), live_(live) {}
    // Destroying a std::thread that is still joinable ends the program, so the thread is joined
    // here on every way out of the owner, exceptions included.
    ~TransferProgress() { Stop(); }

    void Start(std::size_t total) {
        // Stopping first makes a second Start without a Stop between them harmless: assigning over
        // a joinable std::thread would end the program. The total, the counter and running_ are
        // then set before the new thread exists, so it sees them without a lock.
        Stop();
        total_ = total;
        counter_.Reset();
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

    void Stop() {
        // With no thread running this does nothing, so the busy hook, Load and the destructor can
        // each call it, and the closing line is printed once.
        if (!thread_.joinable()) return;
        {
            // The flag changes under the lock so that Run cannot miss it between its test and its
            // wait. The lock must be released before join, because Run takes it again before it
            // can leave its loop.
            const std::lock_guard<std::mutex> lock(wake_);
            running_ = false;
        }
        wakeUp_.notify_all();
        thread_.join();
        // Shown after the join, so the closing line comes from one thread and no later redraw can
        // overwrite it.
        Show(true);
    }

private:
    std::size_t OnLine() {
        const std::size_t written = counter_.Written();
        const PortHandle handle = counter_.LastHandle();
        const std::size_t pending = handle != InvalidPortHandle ? layer_.PendingOutput(handle) : 0;
        // With 276 bytes written and 100 still queued, 176 are on the line. The two figures are
        // read at different moments; should the queue be the larger, the result is 0 instead of an
        // unsigned wrap to a huge number.
        return written > pending ? written - pending : 0;
    }

    void Show(bool last) {
        const std::size_t sent = OnLine();
        // When the output is not a terminal, redraws are dropped and just the closing line is
        // printed, without the carriage return.
        if (!live_ && !last) return;
        // A transfer that ended before any byte was written leaves no line at all.
        if (counter_.Written() == 0) return;
        // This is the lock of ConsoleUi, not wake_: the progress thread must not write into the
        // middle of the interface's own output.
        const std::lock_guard<std::mutex> lock(ui_.OutputLock());
        std::fprintf(out_, "%s%s", live_ ? "\r" : "",
                     (Tr("table transfer: ", "передача таблицы: ") + std::to_string(sent) +
                      Tr(" of ", " из ") + std::to_string(total_) +
                      Tr(" bytes on the line", " байт на линии"))
                         .c_str());
        std::fputs(last ? "\n" : "", out_);
        std::fflush(out_);
    }

    void Run() {
        std::unique_lock<std::mutex> lock(wake_);
        while (running_) {
            // The wait needs no condition of its own: an early wake merely redraws sooner, and the
            // loop tests running_ again under the lock. The lock is let go around Show, so that
            // Stop does not have to wait for slow output to set the flag.
            wakeUp_.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            Show(false);
            lock.lock();
        }
    }

    PortLayer& layer_;
    ConsoleUi& ui_;
    WriteCounter& counter_;
    std::FILE* out_;
    bool live_;
    std::size_t total_ = 0;
    // Guards running_ alone; writing to out_ is guarded by the interface's output lock.
    std::mutex wake_;
    std::condition_variable wakeUp_;
    bool running_ = false;
    std::thread thread_;
};

// The load stops before any port is touched, or before its file is
// chosen: its record cannot be kept.
int JournalRefused(const Options& o, Environment& env, const std::string& path,
                   const std::string& error) {
    // The path is worked out from the options because there may be no keeper to ask: opening it
    // may be the very thing that failed.
    const std::string journal = PlacesOf(o, env).journalPath;
    std::fputs(JournalFailureText(journal, error).c_str(), env.err);
    if (o.json) {
        Json result = {{"command", "load"}};
        PutName(result, "file", path);
        result["exit_status"] = exit_status::NoJournal;
        result["outcome"] = "journal_error";
        PutName(result, "journal", journal);
        result["error"] = TextValue(error);
        PrintJson(env.out, result);
    }
    return exit_status::NoJournal;
}

int Load(const Options& o, Environment& env) {
    // Precondition: at least one file was given, since front() of an empty vector is undefined.
    const std::string& path = o.files.front();
    std::FILE* human = o.json ? env.err : env.out;
    std::optional<PortTarget> target;
    std::string portError;
    if (!TargetOf(o, env, target, portError)) {
        std::fprintf(env.err, "varnok: %s\n", portError.c_str());
        if (o.json) PrintJson(env.out, PortRefusedResult("load", portError));
        return exit_status::Usage;
    }
    // A file that cannot be opened for loading is reported before any port
    // is scanned; the load opens it again in the same way.
    try {
        FileVar probeOpen;
        probeOpen.Open(path);
        probeOpen.Close();
    } catch (const FileError& e) {
        std::fprintf(human, "!! %s: %s\n", path.c_str(), FileErrorText(e).c_str());
        if (o.json) {
            Json result = {{"command", "load"}};
            PutName(result, "file", path);
            result["exit_status"] = exit_status::FileFailed;
            result["outcome"] = FactsOf(LoadOutcome::FileFailed).key;
            PutFileError(result, e);
            PrintJson(env.out, result);
        }
        return exit_status::FileFailed;
    }
    // The journal is opened before any port: nothing is sent unless the
    // load can be recorded.
    std::string recordError;
    const std::unique_ptr<RecordKeeper> keeper = RecordKeeper::Open(o, env, recordError);
    if (!keeper) return JournalRefused(o, env, path, recordError);
    // A keeper exists here even with --no-record, so the code below calls Begin, Finish and
    // PushWaiting alike in both cases; Keeps() decides whether the JSON shows the record.
    if (o.noRecord) {
        std::fputs(Tr("No record of this load is kept (--no-record).\n",
                      "Запись об этой загрузке не ведётся (--no-record).\n"),
                   human);
    }
    // As in RunProbe, the trace must outlive the chain, so it is declared first.
    OwnedFile trace;
    if (!OpenTrace(o, env, trace)) {
        if (o.json) {
            PrintJson(env.out, UnusableFileResult("load", "trace", o.tracePath,
                                                  Tr("the trace file cannot be written",
                                                     "файл трассировки не записывается")));
        }
        return exit_status::FileFailed;
    }

    PortChain chain(env, target, trace.get(), human);
    // An explicit --yes or --no wins even at a terminal. Without one, the kind of input chooses
    // between asking there and the unattended policy.
    const AnswerPolicy policy = o.answer
                                    ? (*o.answer ? AnswerPolicy::AlwaysYes : AnswerPolicy::AlwaysNo)
                                : env.inputIsTerminal ? AnswerPolicy::Terminal
                                                      : AnswerPolicy::Unattended;
    ConsoleUi ui(human, policy, path);
    ui.readLine = env.readLine;
    Loader loader(chain.counter, ui, chain.layer->Time());
    // chosen says that the choice of the file was reached, begun that the journal took the record.
    // They differ when Begin fails, and both stay false when the load ends earlier.
    bool chosen = false;
    // Declared after chain and ui, which it refers to, so its destructor joins the thread while
    // both still exist.
    TransferProgress progress(*chain.layer, ui, chain.counter, env.err, env.errIsTerminal);
    LoadRecord record = keeper->NewRecord(std::nullopt);
    bool begun = false;
    // The meter and the file are known when the file would be chosen: the
    // record is committed then, before the first byte of the file is sent.
    const auto putMeterAndFile = [&] {
        if (const std::optional<PortAttempt>& found = chain.found.Found()) {
            PutMeter(record, loader.Link(), found->portNo, chain.FoundName());
        }
        PutFile(record, path, ReadWholeFile(path));
    };
    // The hooks hold references to locals of this function, so they may run only while it does.
    // The value returned here tells whether the file may be chosen; a failed Begin gives false and
    // so holds the load back before anything of the file is sent.
    ui.onChooseFile = [&] {
        chain.watch.Finish();
        chosen = true;
        if (const std::optional<PortAttempt>& found = chain.found.Found()) {
            std::fputs(InstrumentText(DescribeInstrument(*found), chain.FoundName()).c_str(),
                       human);
            std::fflush(human);
        }
        putMeterAndFile();
        begun = keeper->Begin(record, recordError);
        return begun;
    };
    ui.onBusy = [&](bool busy) {
        // The hourglass also marks the port scan; the progress line belongs
        // to the table transfer that follows the file's choice.
        if (!chosen) return;
        if (busy) {
            const DeviceLink& l = loader.Link();
            // The total is 276 bytes for a full image instrument and 260 for others. It is merely
            // the figure after "of" in the progress line and does not limit what is sent.
            progress.Start(IsFullImageInstrument(l.DevType, l.DevVersion) ? 276 : 260);
        } else {
            progress.Stop();
        }
    };
    loader.Load();
    // Repeated here in case the load ended without a closing busy call; otherwise the thread would
    // go on drawing over the report below.
    progress.Stop();
    // A scan that found nothing never reaches onChooseFile, so the watch has to be finished here
    // as well.
    chain.watch.Finish();
    loader.ReleasePort();

    // An error text without a begun record means that Begin failed in the hook. If the hook was
    // never reached the text is still empty and the load goes on to be recorded below, which
    // relies on a successful Open leaving recordError empty.
    if (!begun && !recordError.empty()) return JournalRefused(o, env, path, recordError);

    const OutcomeFacts facts = FactsOf(loader.Outcome());
    std::string declined;
    for (const AskedQuestion& q : ui.Questions()) {
        // Of several questions answered no, the first is the one kept for the record.
        if (q.answer == Answer::No && declined.empty()) declined = q.text;
    }
    // The hook did not run, so the record still lacks its file, and its meter if one was found.
    if (!begun) putMeterAndFile();
    PutEnd(record, facts, ui.FileErrorText().value_or(ui.Status()), declined, chain.counter.Sent());
    int status = facts.exitStatus;
    // Begin runs here only if the hook has not done it, and Finish only once the record has begun.
    // A failure of either changes the exit status to NoJournal, although the load itself is
    // already over.
    if (!(begun || keeper->Begin(record, recordError)) || !keeper->Finish(record, recordError)) {
        std::fputs(JournalFailureText(keeper->Places().journalPath, recordError).c_str(), env.err);
        status = exit_status::NoJournal;
    }
    // Sent after Finish, so that this load's record is complete by then. The outcome of the
    // sending is reported but does not alter the exit status.
    const PushReport push = keeper->PushWaiting();
    std::fputs(PushText(push).c_str(), human);
    if (o.json) {
        Json questions = Json::array();
        for (const AskedQuestion& q : ui.Questions()) {
            questions.push_back(
                {{"text", q.text}, {"answer", q.answer == Answer::Yes ? "yes" : "no"}});
        }
        Json result = {{"command", "load"}};
        PutName(result, "file", path);
        result["exit_status"] = facts.exitStatus;
        result["outcome"] = facts.key;
        result["status"] = ui.Status();
        PutFileError(result, loader.LastFileError());
        result["questions"] = questions;
        result["ports"] = chain.printer.PortsJson();
        result["instrument"] = InstrumentJsonOf(chain);
        result["record"] = keeper->Keeps() ? RecordJson(record) : Json(nullptr);
        result["records"] = PushJson(push);
        // The JSON must agree with the process's exit status, so a journal failure overwrites it.
        // "outcome" keeps the load's own result: a finished load with a failed journal shows both.
        if (status != facts.exitStatus) {
            result["exit_status"] = status;
            result["journal_error"] = TextValue(recordError);
        }
        PrintJson(env.out, result);
    }
    return status;
}

// Whether the arguments ask for JSON, whatever else is wrong with them.
bool AsksForJson(const std::vector<std::string>& args) {
    return std::find(args.begin(), args.end(), "--json") != args.end();
}

}  // namespace

int RunTool(const std::vector<std::string>& args, Environment& env) {
    std::string error;
    const std::optional<Options> o = ParseOptions(args, error);
    if (!o) {
        std::fprintf(env.err, "varnok: %s\n%s", error.c_str(), UsageText().c_str());
        if (AsksForJson(args)) {
            // Parsing failed, so there are no Options to name the command; the first argument
            // without a leading dash is taken instead. Empty arguments are passed over, and if
            // none is left the member is null.
            const auto command = std::find_if(args.begin(), args.end(), [](const std::string& a) {
                return !a.empty() && a[0] != '-';
            });
            Json result = {{"command", command != args.end() ? TextValue(*command) : Json()},
                           {"exit_status", exit_status::Usage},
                           {"outcome", "usage"},
                           {"error", TextValue(error)}};
            PrintJson(env.out, result);
        }
        return exit_status::Usage;
    }
    if (o->command == "help" || o->command == "version") {
        const std::string text = o->command == "help"
                                     ? UsageText()
                                     : std::string("varnok ") + VARNOK_VERSION + " (commit " +
                                           BuildCommit() + ", built " + BuildDate() + ")\n";
        if (AsksForJson(args)) {
            Json result = {{"command", o->command}, {"exit_status", exit_status::Done}};
            if (o->command == "help") {
                result["usage"] = text;
            } else {
                result["version"] = VARNOK_VERSION;
                result["commit"] = BuildCommit();
                result["build_date"] = BuildDate();
            }
            PrintJson(env.out, result);
        } else {
            std::fputs(text.c_str(), env.out);
        }
        return exit_status::Done;
    }
    if (o->command == "inspect") return Inspect(*o, env);
    if (o->command == "probe") return ProbeCommand(*o, env);
    if (o->command == "load") return Load(*o, env);
    if (o->command == "batch") return BatchCommand(*o, env);
    if (o->command == "records") return RecordsCommand(*o, env);
    // The ports command is not tested for: whatever command the parser lets through and no line
    // above takes ends here.
    return PortsCommand(*o, env);
}

}  // namespace varnok::tool
