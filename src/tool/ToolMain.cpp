#include "tool/ToolMain.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/Loader.h"
#include "loading/TableFile.h"
#include "tool/ConsoleUi.h"
#include "tool/FileInspection.h"
#include "tool/InstrumentReport.h"
#include "tool/Json.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/PortDecorators.h"

namespace varnok::tool {

namespace {

constexpr const char* kVersionText = "varnok 2.3\n";

std::FILE* OpenFile(Environment& env, const std::string& path, const char* mode) {
    return env.openFile ? env.openFile(path, mode) : std::fopen(path.c_str(), mode);
}

// Reads a whole file for inspection; never opens it for writing.
bool ReadWholeFile(Environment& env, const std::string& path, std::vector<std::uint8_t>& bytes,
                   std::string& error) {
    std::FILE* f = OpenFile(env, path, "rb");
    if (f == nullptr) {
        error = FileErrorText(errno == ENOENT ? 2 : errno == EACCES ? 5 : errno);
        return false;
    }
    std::uint8_t buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + n);
        if (bytes.size() > 1'000'000) break;  // far beyond any load file
    }
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) error = FileErrorText(kFileErrorShortRead);
    return !failed;
}

int Inspect(const Options& o, Environment& env) {
    bool allSound = true;
    std::string json = "{\"command\":\"inspect\",\"files\":[";
    for (std::size_t i = 0; i < o.files.size(); ++i) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        FileInspection f;
        if (ReadWholeFile(env, o.files[i], bytes, error)) {
            f = InspectBytes(o.files[i], bytes);
        } else {
            f.name = o.files[i];
            f.readError = error;
        }
        allSound = allSound && f.Sound() && !f.readError;
        if (o.json) {
            json += (i ? "," : "") + InspectionJson(f);
        } else {
            std::fputs(InspectionText(f).c_str(), env.out);
        }
    }
    const int status = allSound ? exit_status::Done : exit_status::NotSound;
    if (o.json) {
        std::fprintf(env.out, "%s],\"exit_status\":%d}\n", json.c_str(), status);
    }
    return status;
}

// The layers under the loader for probe and load: an optional trace next to
// the system's ports, the record of discovery, the choice of one port, and
// the count of image bytes for the progress line.
struct PortChain {
    PortChain(Environment& env, const Options& o, std::FILE* trace)
        : tracing(
              trace ? std::make_unique<TracingPortOps>(env.ports, env.clock, trace, env.deviceName)
                    : nullptr),
          recorder(tracing ? static_cast<PortOps&>(*tracing) : env.ports),
          onePort(o.port ? std::make_unique<OnePortOps>(recorder, *o.port) : nullptr),
          counter(onePort ? static_cast<PortOps&>(*onePort) : recorder) {}
    std::unique_ptr<TracingPortOps> tracing;
    ProbeRecorder recorder;
    std::unique_ptr<OnePortOps> onePort;
    WriteCounter counter;
};

std::optional<HolderFacts> HolderOf(const PortAttempt& a, Environment& env) {
    if (a.outcome != PortOutcome::Held || !env.holderOf) return std::nullopt;
    return env.holderOf(a.portNo);
}

// The attempt in words; for a held port, who holds it.
std::string AttemptLine(const PortAttempt& a, Environment& env) {
    std::string line = AttemptText(a, env.deviceName(a.portNo));
    if (const std::optional<HolderFacts> holder = HolderOf(a, env)) line += "\n    " + holder->text;
    return line;
}

std::string HolderJson(const HolderFacts& h) {
    return "{\"pid\":" + (h.pid > 0 ? std::to_string(h.pid) : std::string("null")) +
           ",\"name\":" + (h.program.empty() ? std::string("null") : JsonString(h.program)) +
           ",\"how\":" + JsonString(h.how) +
           ",\"lock_file\":" + (h.lockFile.empty() ? std::string("null") : JsonString(h.lockFile)) +
           ",\"text\":" + JsonString(h.text) + "}";
}

std::string AttemptsJson(const ProbeRecorder& recorder, Environment& env) {
    std::string out = "[";
    bool first = true;
    for (const PortAttempt& a : recorder.Attempts()) {
        out += std::string(first ? "" : ",") + "{\"port\":" + std::to_string(a.portNo) +
               ",\"device\":" + JsonString(env.deviceName(a.portNo)) +
               ",\"probe\":" + std::to_string(a.probeNo) + ",\"outcome\":\"" +
               OutcomeKey(a.outcome) + "\"";
        // Who holds a port passed by, where the system tells.
        if (const std::optional<HolderFacts> holder = HolderOf(a, env)) {
            out += ",\"holder\":" + HolderJson(*holder);
        }
        out += "}";
        first = false;
    }
    return out + "]";
}

std::string InstrumentJsonOf(const ProbeRecorder& recorder, Environment& env) {
    const std::optional<PortAttempt> found = recorder.FoundAttempt();
    if (!found) return "null";
    return InstrumentJson(DescribeInstrument(*found), env.deviceName(found->portNo));
}

// Opens the trace file; false (after a message) when it cannot be written.
bool OpenTrace(const Options& o, Environment& env, std::FILE*& trace) {
    trace = nullptr;
    if (o.tracePath.empty()) return true;
    trace = OpenFile(env, o.tracePath, "w");
    if (trace == nullptr) {
        std::fprintf(env.err, "varnok: %s: %s\n", o.tracePath.c_str(),
                     Tr("the trace file cannot be written", "файл трассировки не записывается"));
        return false;
    }
    std::fprintf(trace,
                 "# varnok trace: seconds, port, then open RESULT DEVICE | > BYTE (to the "
                 "instrument) | < BYTE (from it) | < none RESULT | close\n");
    return true;
}

}  // namespace

int ProbeCommand(const Options& o, Environment& env) {
    std::FILE* trace = nullptr;
    if (!OpenTrace(o, env, trace)) return exit_status::FileFailed;
    std::FILE* human = o.json ? env.err : env.out;
    PortChain chain(env, o, trace);
    chain.recorder.onAttempt = [&](const PortAttempt& a) {
        std::fprintf(human, "%s\n", AttemptLine(a, env).c_str());
        std::fflush(human);
    };
    ConsoleUi ui(human, AnswerPolicy::AlwaysNo, "");
    Loader loader(chain.counter, ui, env.clock);
    loader.Connection();
    chain.recorder.Finish();
    const bool kept = loader.Link().Connected;
    loader.ReleasePort();
    if (trace) std::fclose(trace);

    const std::optional<PortAttempt> found = chain.recorder.FoundAttempt();
    int status = exit_status::NoInstrument;
    if (found) {
        const InstrumentFacts facts = DescribeInstrument(*found);
        std::fputs(InstrumentText(facts, env.deviceName(found->portNo)).c_str(), human);
        status = kept ? exit_status::Done : exit_status::TurnedAway;
    } else {
        std::fputs(Tr("No instrument answered. `varnok ports` shows what stands in the way.\n",
                      "Ни один прибор не ответил. `varnok ports` покажет, что мешает.\n"),
                   human);
    }
    if (o.json) {
        std::fprintf(env.out,
                     "{\"command\":\"probe\",\"exit_status\":%d,\"outcome\":\"%s\",\"status\":%s,"
                     "\"ports\":%s,\"instrument\":%s}\n",
                     status, OutcomeOfStatus(ui.Status()).key, JsonString(ui.Status()).c_str(),
                     AttemptsJson(chain.recorder, env).c_str(),
                     InstrumentJsonOf(chain.recorder, env).c_str());
    }
    return status;
}

namespace {

// The progress line of a table transfer: the image bytes that have left the
// port (handed over minus what the system still holds in its output queue).
class TransferProgress {
public:
    TransferProgress(Environment& env, ConsoleUi& ui, WriteCounter& counter, std::FILE* out,
                     bool live)
        : env_(env), ui_(ui), counter_(counter), out_(out), live_(live) {}
    ~TransferProgress() { Stop(); }

    void Start(std::size_t total) {
        Stop();
        total_ = total;
        counter_.Reset();
        running_ = true;
        thread_ = std::thread([this] { Run(); });
    }

    void Stop() {
        if (!thread_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(wake_);
            running_ = false;
        }
        wakeUp_.notify_all();
        thread_.join();
        Show(true);
    }

private:
    std::size_t OnLine() {
        const std::size_t written = counter_.Written();
        const PortHandle handle = counter_.LastHandle();
        const std::size_t pending =
            (handle != InvalidPortHandle && env_.pendingOutput) ? env_.pendingOutput(handle) : 0;
        return written > pending ? written - pending : 0;
    }

    void Show(bool last) {
        const std::size_t sent = OnLine();
        if (!live_ && !last) return;
        if (counter_.Written() == 0) return;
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
            wakeUp_.wait_for(lock, std::chrono::milliseconds(50));
            lock.unlock();
            Show(false);
            lock.lock();
        }
    }

    Environment& env_;
    ConsoleUi& ui_;
    WriteCounter& counter_;
    std::FILE* out_;
    bool live_;
    std::size_t total_ = 0;
    std::mutex wake_;
    std::condition_variable wakeUp_;
    bool running_ = false;
    std::thread thread_;
};

int Load(const Options& o, Environment& env) {
    const std::string& path = o.files.front();
    std::FILE* human = o.json ? env.err : env.out;
    // A file that cannot be opened for loading is reported before any port
    // is scanned; the load opens it again in the same way.
    try {
        FileVar probeOpen;
        probeOpen.Open(path);
        probeOpen.Close();
    } catch (const FileError& e) {
        std::fprintf(human, "!! %s: %s\n", path.c_str(), FileErrorText(e.code()).c_str());
        if (o.json) {
            std::fprintf(env.out,
                         "{\"command\":\"load\",\"file\":%s,\"exit_status\":%d,\"outcome\":"
                         "\"file_error\",\"file_error\":%s}\n",
                         JsonString(path).c_str(), exit_status::FileFailed,
                         JsonString(FileErrorText(e.code())).c_str());
        }
        return exit_status::FileFailed;
    }
    std::FILE* trace = nullptr;
    if (!OpenTrace(o, env, trace)) return exit_status::FileFailed;

    PortChain chain(env, o, trace);
    chain.recorder.onAttempt = [&](const PortAttempt& a) {
        std::fprintf(human, "%s\n", AttemptLine(a, env).c_str());
        std::fflush(human);
    };
    const AnswerPolicy policy = o.answer
                                    ? (*o.answer ? AnswerPolicy::AlwaysYes : AnswerPolicy::AlwaysNo)
                                : env.inputIsTerminal ? AnswerPolicy::Terminal
                                                      : AnswerPolicy::Unattended;
    ConsoleUi ui(human, policy, path);
    ui.readLine = env.readLine;
    Loader loader(chain.counter, ui, env.clock);
    bool chosen = false;
    TransferProgress progress(env, ui, chain.counter, env.err, env.errIsTerminal);
    ui.onChooseFile = [&] {
        chain.recorder.Finish();
        chosen = true;
        if (const std::optional<PortAttempt> found = chain.recorder.FoundAttempt()) {
            std::fputs(
                InstrumentText(DescribeInstrument(*found), env.deviceName(found->portNo)).c_str(),
                human);
            std::fflush(human);
        }
    };
    ui.onBusy = [&](bool busy) {
        // The hourglass also marks the port scan; the progress line belongs
        // to the table transfer that follows the file's choice.
        if (!chosen) return;
        if (busy) {
            const DeviceLink& l = loader.Link();
            progress.Start(IsFullImageInstrument(l.DevType, l.DevVersion) ? 276 : 260);
        } else {
            progress.Stop();
        }
    };
    loader.Load();
    progress.Stop();
    chain.recorder.Finish();
    loader.ReleasePort();
    if (trace) std::fclose(trace);

    Outcome outcome = OutcomeOfStatus(ui.Status());
    if (ui.FileErrorText()) outcome = {"file_error", exit_status::FileFailed};
    if (o.json) {
        std::string questions = "[";
        for (std::size_t i = 0; i < ui.Questions().size(); ++i) {
            const AskedQuestion& q = ui.Questions()[i];
            questions += std::string(i ? "," : "") + "{\"text\":" + JsonString(q.text) +
                         ",\"answer\":\"" + (q.answer == Answer::Yes ? "yes" : "no") + "\"}";
        }
        questions += "]";
        std::fprintf(env.out,
                     "{\"command\":\"load\",\"file\":%s,\"exit_status\":%d,\"outcome\":\"%s\","
                     "\"status\":%s,\"file_error\":%s,\"questions\":%s,\"ports\":%s,"
                     "\"instrument\":%s}\n",
                     JsonString(path).c_str(), outcome.exitStatus, outcome.key,
                     JsonString(ui.Status()).c_str(),
                     ui.FileErrorText() ? JsonString(*ui.FileErrorText()).c_str() : "null",
                     questions.c_str(), AttemptsJson(chain.recorder, env).c_str(),
                     InstrumentJsonOf(chain.recorder, env).c_str());
    }
    return outcome.exitStatus;
}

}  // namespace

int RunTool(const std::vector<std::string>& args, Environment& env) {
    std::string error;
    const std::optional<Options> o = ParseOptions(args, error);
    if (!o) {
        std::fprintf(env.err, "varnok: %s\n%s", error.c_str(), UsageText().c_str());
        return exit_status::Usage;
    }
    if (o->command == "help") {
        std::fputs(UsageText().c_str(), env.out);
        return exit_status::Done;
    }
    if (o->command == "version") {
        std::fputs(kVersionText, env.out);
        return exit_status::Done;
    }
    if (o->command == "inspect") return Inspect(*o, env);
    if (o->command == "probe") return ProbeCommand(*o, env);
    if (o->command == "load") return Load(*o, env);
    return env.portsCommand(*o);
}

}  // namespace varnok::tool
