// varnok batch: finds every meter on the scanned ports, gives each its own
// file of a folder, loads them side by side (one worker thread per port,
// each with a port layer of its own) and keeps a record.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "device/PortNumbers.h"
#include "loading/FileError.h"
#include "loading/Loader.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/BatchFolder.h"
#include "tool/BatchMatch.h"
#include "tool/BatchRecord.h"
#include "tool/ConsoleUi.h"
#include "tool/Folders.h"
#include "tool/Format.h"
#include "tool/InstrumentReport.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/Output.h"
#include "tool/ProbeWatch.h"
#include "tool/Sha256.h"
#include "tool/ToolMain.h"

namespace varnok::tool {

namespace {

// Where a meter of the bench stands.
enum class BenchPhase {
    Probing,   // discovery runs on its port
    Absent,    // discovery found no instrument there
    Found,     // identified; waiting for its file
    Loading,   // its load runs
    Finished,  // nothing more happens on its port
};

// One worker's port and, once found, its meter.
struct BenchMeter {
    int portNo = 0;
    std::string device;
    BenchPhase phase = BenchPhase::Probing;
    std::vector<PortAttempt> attempts;
    std::optional<PortAttempt> found;
    DeviceLink link;
    LoadOutcome discovery = LoadOutcome::NotRun;
    MeterMatch match;
    std::string state;  // its state in words, for the live line
    BenchRow row;
    bool loaded = false;
    bool interrupted = false;            // a stop came before its load began
    std::size_t total = 0;               // image bytes of its transfer
    std::atomic<std::size_t> handed{0};  // image bytes handed to the port
    std::atomic<PortHandle> handle{InvalidPortHandle};
};

// Keeps the image bytes that a load hands to the port one by one (requests
// go in one block; the table and parameter images byte by byte).
class ImageTap final : public ForwardingPortOps {
public:
    ImageTap(PortOps& inner, BenchMeter& meter) : ForwardingPortOps(inner), meter_(meter) {}
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override {
        inner_.WriteByte(handle, b, result);
        if (result != port_result::Ok) return;
        sent_.push_back(b);
        meter_.handle = handle;
        ++meter_.handed;
    }
    const std::vector<std::uint8_t>& Sent() const { return sent_; }

private:
    BenchMeter& meter_;
    std::vector<std::uint8_t> sent_;
};

// A private folder for the copies of the files being loaded: the load opens
// its file for writing, and the folder's files are never changed.
class CopyFolder {
public:
    CopyFolder() = default;
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;
    ~CopyFolder() {
        if (!path_.empty()) RemoveFolder(path_);
    }
    // Only this user reads or changes the copies.
    bool Make(std::string& error) {
        path_ = MakePrivateFolder("varnok-batch", error);
        return !path_.empty();
    }
    // Writes a copy for port portNo; its path as the file layer takes it,
    // empty when it cannot be written.
    std::string Copy(int portNo, const std::vector<std::uint8_t>& bytes) const {
        return WriteNewFile(path_, Format("port-%d.bin", portNo), bytes);
    }

private:
    std::string path_;
};

std::string SerialText(const DeviceLink& link) {
    return link.SerialKnown ? std::to_string(link.DevSerial) : Tr("none", "нет");
}

std::string RefusalWords(const FolderFile& f) {
    switch (f.refusal) {
        case FolderFileRefusal::None:
            return {};
        case FolderFileRefusal::WrongSize:
            return Format(Tr("%lld bytes: neither a table file (276) nor a parameter file (50)",
                             "%lld байт: не файл таблицы (276) и не файл параметров (50)"),
                          static_cast<long long>(f.size));
        case FolderFileRefusal::BadCodes:
            return Tr("wrong check codes", "неверные контрольные коды");
        case FolderFileRefusal::Unreadable:
            return Tr("cannot be read: ", "не читается: ") + f.readError;
    }
    return {};
}

const char* RefusalKey(FolderFileRefusal refusal) {
    switch (refusal) {
        case FolderFileRefusal::None:
            return "sound";
        case FolderFileRefusal::WrongSize:
            return "wrong_size";
        case FolderFileRefusal::BadCodes:
            return "bad_check_codes";
        case FolderFileRefusal::Unreadable:
            return "unreadable";
    }
    return "unknown";
}

const char* FolderFileKind(const FolderFile& f) {
    if (f.size == kTableFileSize) return "table";
    if (f.size == kParamFileSize) return "parameters";
    return nullptr;
}

// The whole bench: the folder's files, a worker per port, the display and
// the record.
class Bench {
public:
    Bench(const Options& o, Environment& env, std::vector<FolderFile> files, CopyFolder& copies)
        : o_(o),
          env_(env),
          human_(o.json ? env.err : env.out),
          live_((o.json ? env.errIsTerminal : env.outIsTerminal) && env.redrawsInPlace),
          files_(std::move(files)),
          copies_(copies) {}

    // Runs the bench; returns the rows of the record.
    void Run();
    void Stop() {
        stopping_ = true;
        const std::lock_guard<std::mutex> lock(mutex_);
        Event(Tr("stopping: nothing new is started; transfers on the line finish",
                 "остановка: новое не начинается, передачи на линии завершаются"));
        changed_.notify_all();
    }
    bool Stopping() const { return stopping_; }
    bool AnyFound() const;
    // The rows of the meters found, then of the folder's refused files.
    std::vector<BenchRow> Rows() const;
    std::vector<BenchRow> FileRows(const std::string& startTime) const;
    Json ResultJson(int status, const std::string& outcome,
                    const std::vector<BenchRow>& rows) const;
    // The summary at the end; returns the run's exit status and its word.
    int Summarise(std::string& outcome);

private:
    friend class BenchUi;
    friend class BenchWatch;
    void Work(BenchMeter& m);
    // Gives a meter found its file, or says why none (mutex_ held). Each
    // meter's choice needs only its identity and the folder, so each worker
    // goes on to its load as soon as its own meter is identified.
    void Decide(BenchMeter& m);
    void Load(BenchMeter& m, Loader& loader, class BenchUi& ui);
    // Sets a meter's state words and tells the display (mutex_ held).
    void SetState(BenchMeter& m, const std::string& state, const std::string& event);
    void Event(const std::string& line);  // mutex_ held
    void Show();                          // mutex_ held
    std::string LiveLine(const BenchMeter& m) const;
    template <typename Done>
    void WaitShowing(std::unique_lock<std::mutex>& lock, Done done);

    const Options& o_;
    Environment& env_;
    std::FILE* human_;
    bool live_;
    std::vector<FolderFile> files_;
    CopyFolder& copies_;
    std::deque<std::unique_ptr<BenchMeter>> meters_;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    int drawnLines_ = 0;
    Json summary_ = Json::object();
};

// The window's user interface for one meter of the bench: questions
// answered by --yes or --no (else No), the chosen file's copy as the file
// dialog's choice, the transfer's start and end for the display.
class BenchUi final : public UserInterface {
public:
    BenchUi(Bench& bench, BenchMeter& meter) : bench_(bench), meter_(meter) {}
    std::string copy;      // the file the load opens
    bool started = false;  // the load has begun (its file was chosen)
    std::string declined;  // the first question answered No
    std::vector<AskedQuestion> questions;
    std::string status;
    std::optional<std::string> fileError;

    void SetStatus(const std::string& text, std::optional<StatusColour>) override { status = text; }
    void Repaint() override {}
    void SetLoadEnabled(bool) override {}
    void SetBusyCursor(bool) override {}
    Answer Ask(const std::string& text) override {
        const bool yes = bench_.o_.answer.value_or(false) && !bench_.Stopping();
        const Answer answer = yes ? Answer::Yes : Answer::No;
        questions.push_back({text, answer});
        if (answer == Answer::No && declined.empty()) declined = text;
        std::string shown;
        for (const char c : text) shown += c == '\n' ? ' ' : c == '\r' ? '\0' : c;
        shown.erase(std::remove(shown.begin(), shown.end(), '\0'), shown.end());
        const char* how = yes                 ? Tr("Yes (--yes)", "Да (--yes)")
                          : bench_.o_.answer  ? Tr("No (--no)", "Нет (--no)")
                          : bench_.Stopping() ? Tr("No (stopping)", "Нет (остановка)")
                                              : Tr("No (the default without --yes)",
                                                   "Нет (по умолчанию без --yes)");
        const std::lock_guard<std::mutex> lock(bench_.mutex_);
        bench_.Event(Format("%s %2d (%s): ? %s: %s", Tr("port", "порт"), meter_.portNo,
                            meter_.device.c_str(), shown.c_str(), how));
        return answer;
    }
    bool ChooseFile(std::string& path) override {
        if (bench_.Stopping() || copy.empty()) return false;
        path = copy;
        started = true;
        return true;
    }
    void ShowFileError(const std::string& text) override { fileError = text; }

private:
    Bench& bench_;
    BenchMeter& meter_;
};

// Tells the bench each port its worker tries, as it is settled.
class BenchWatch final : public ProbeObserver {
public:
    BenchWatch(Bench& bench, BenchMeter& meter) : bench_(bench), meter_(meter) {}
    void PortTried(const PortAttempt& a) override {
        const std::lock_guard<std::mutex> lock(bench_.mutex_);
        meter_.attempts.push_back(a);
        if (a.outcome == PortOutcome::Found) meter_.found = a;
        if (a.outcome == PortOutcome::HeldByOther || a.outcome == PortOutcome::AccessDenied) {
            bench_.Event(AttemptText(a, meter_.device));
        }
    }

private:
    Bench& bench_;
    BenchMeter& meter_;
};

void Bench::Event(const std::string& line) {
    events_.push_back(line);
    changed_.notify_all();
}

void Bench::SetState(BenchMeter& m, const std::string& state, const std::string& event) {
    m.state = state;
    if (!event.empty()) {
        Event(Format("%s %2d (%s): %s", Tr("port", "порт"), m.portNo, m.device.c_str(),
                     event.c_str()));
    }
    changed_.notify_all();
}

std::string Bench::LiveLine(const BenchMeter& m) const {
    std::size_t onLine = m.handed.load();
    const PortHandle handle = m.handle.load();
    if (handle != InvalidPortHandle && env_.pendingOutput && m.phase == BenchPhase::Loading) {
        const std::size_t pending = env_.pendingOutput(handle);
        onLine = onLine > pending ? onLine - pending : 0;
    }
    const bool identified = m.found && m.phase != BenchPhase::Probing;
    const std::string file =
        m.match.file && identified ? files_[*m.match.file].name : std::string("-");
    const std::string serial = identified ? SerialText(m.link) : std::string("-");
    const std::string bytes =
        m.total > 0 ? Format("%3zu/%zu", std::min(onLine, m.total), m.total) : std::string("-");
    return Format("%s %2d %-14s %-6s %-24s %-8s %s", Tr("port", "порт"), m.portNo, m.device.c_str(),
                  serial.c_str(), file.c_str(), bytes.c_str(), m.state.c_str());
}

void Bench::Show() {
    if (!live_) {
        for (const std::string& e : events_) std::fprintf(human_, "%s\n", e.c_str());
        events_.clear();
        std::fflush(human_);
        return;
    }
    // The live block: one line per port where something is (or may be),
    // redrawn in place; events scroll above it.
    std::string text;
    if (drawnLines_ > 0) text += Format("\x1b[%dA", drawnLines_);
    for (const std::string& e : events_) text += "\r\x1b[K" + e + "\n";
    events_.clear();
    int lines = 0;
    for (const auto& m : meters_) {
        if (m->phase == BenchPhase::Absent) continue;
        if (m->phase == BenchPhase::Probing && m->attempts.empty()) continue;
        if (m->phase == BenchPhase::Probing &&
            std::all_of(m->attempts.begin(), m->attempts.end(),
                        [](const PortAttempt& a) { return a.outcome == PortOutcome::Missing; })) {
            continue;
        }
        if (m->phase == BenchPhase::Finished && !m->found) continue;
        text += "\r\x1b[K" + LiveLine(*m) + "\n";
        ++lines;
    }
    for (int i = lines; i < drawnLines_; ++i) text += "\r\x1b[K\n";
    if (drawnLines_ > lines) text += Format("\x1b[%dA", drawnLines_ - lines);
    drawnLines_ = lines;
    std::fputs(text.c_str(), human_);
    std::fflush(human_);
}

template <typename Done>
void Bench::WaitShowing(std::unique_lock<std::mutex>& lock, Done done) {
    for (;;) {
        Show();
        if (done()) return;
        const bool moving = std::any_of(meters_.begin(), meters_.end(), [](const auto& m) {
            return m->phase == BenchPhase::Loading;
        });
        if (live_ && moving) {
            // The byte counts move without events: redrawn five times a second.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
        } else {
            changed_.wait(lock);
        }
    }
}

void Bench::Run() {
    std::vector<int> portNos = o_.ports;
    if (portNos.empty()) {
        for (int n = kFirstPortNo; n <= kLastPortNo; ++n) portNos.push_back(n);
    }
    std::sort(portNos.begin(), portNos.end());
    portNos.erase(std::unique(portNos.begin(), portNos.end()), portNos.end());

    std::unique_lock<std::mutex> lock(mutex_);
    for (const FolderFile& f : files_) {
        if (f.refusal != FolderFileRefusal::None) {
            Event(Format(Tr("file %s: never sent: %s", "файл %s: не будет отправлен: %s"),
                         f.name.c_str(), RefusalWords(f).c_str()));
        }
    }
    for (const int n : portNos) {
        auto m = std::make_unique<BenchMeter>();
        m->portNo = n;
        m->device = env_.deviceName(n);
        m->state = Tr("probing", "поиск");
        meters_.push_back(std::move(m));
    }
    std::vector<std::jthread> workers;
    workers.reserve(meters_.size());
    for (const auto& m : meters_) workers.emplace_back([this, meter = m.get()] { Work(*meter); });

    WaitShowing(lock, [&] {
        return std::all_of(meters_.begin(), meters_.end(), [](const auto& m) {
            return m->phase == BenchPhase::Finished || m->phase == BenchPhase::Absent;
        });
    });
    lock.unlock();
    workers.clear();  // joins every worker
    lock.lock();
    Show();
}

void Bench::Decide(BenchMeter& m) {
    if (m.discovery != LoadOutcome::Connected) {
        SetState(m, Tr("turned away", "отказ"),
                 Tr("turned away: ", "отказ: ") + StatusWithMeaning(StatusTextOf(m.discovery)));
        return;
    }
    if (stopping_) {
        m.interrupted = true;
        return;
    }
    m.match = MatchMeter(m.link, files_);
    std::string names;
    switch (m.match.verdict) {
        case MeterMatch::Verdict::Chosen:
            SetState(m, Tr("file chosen", "файл выбран"),
                     Tr("file ", "файл ") + files_[*m.match.file].name);
            break;
        case MeterMatch::Verdict::NoFile:
            SetState(m, Tr("skipped", "пропущен"),
                     Tr("skipped: no file of the folder fits it",
                        "пропущен: ни один файл папки ему не подходит"));
            break;
        case MeterMatch::Verdict::SeveralFiles:
            for (const std::size_t i : m.match.candidates) {
                names += (names.empty() ? "" : ", ") + files_[i].name;
            }
            SetState(m, Tr("skipped", "пропущен"),
                     Tr("skipped: several files fit it alike: ",
                        "пропущен: ему одинаково подходят несколько файлов: ") +
                         names);
            break;
        case MeterMatch::Verdict::WouldRewrite:
            SetState(m, Tr("skipped", "пропущен"),
                     Format(Tr("skipped: the load would rewrite %s to fit the meter's type; "
                               "load it with varnok load",
                               "пропущен: загрузка переписала бы %s под тип прибора; "
                               "загрузите его командой varnok load"),
                            files_[*m.match.file].name.c_str()));
            break;
    }
}

void Bench::Work(BenchMeter& m) {
    WorkerPort port = env_.workerPort(m.portNo);
    Clock& clock = *port.clock;
    const std::uint64_t startUs = clock.NowUs();
    m.row.startTime = UtcNow();
    BenchWatch watch(*this, m);
    const std::function<bool(int)> denied = port.accessDenied;
    ProbeWatch probe(*port.ports, watch, [denied](int portNo) {
        return denied && denied(portNo) ? PortOutcome::AccessDenied : PortOutcome::HeldByOther;
    });
    OnePortOps one(probe, m.portNo);
    ImageTap tap(one, m);
    BenchUi ui(*this, m);
    Loader loader(tap, ui, clock);
    if (!stopping_) loader.Connection();
    probe.Finish();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        m.link = loader.Link();
        m.discovery = loader.Outcome();
        if (!m.found) {
            m.phase = BenchPhase::Absent;
            changed_.notify_all();
            return;
        }
        m.phase = BenchPhase::Found;
        SetState(m, Tr("found", "найден"),
                 Format(Tr("type %u, version %u, serial number %s",
                           "тип %u, версия %u, серийный номер %s"),
                        static_cast<unsigned>(m.link.DevType),
                        static_cast<unsigned>(m.link.DevVersion), SerialText(m.link).c_str()));
        Decide(m);
    }
    const bool chosen = m.match.verdict == MeterMatch::Verdict::Chosen && m.match.file;
    if (chosen && !m.interrupted) {
        if (stopping_) {
            const std::lock_guard<std::mutex> lock(mutex_);
            m.interrupted = true;
        } else {
            Load(m, loader, ui);
        }
    }
    loader.ReleasePort();

    // The row of the record.
    const std::lock_guard<std::mutex> lock(mutex_);
    BenchRow& r = m.row;
    r.port = m.portNo;
    r.device = m.device;
    r.type = m.link.DevType;
    r.version = m.link.DevVersion;
    if (m.link.SerialKnown) r.serial = m.link.DevSerial;
    if (m.match.file) {
        const FolderFile& f = files_[*m.match.file];
        r.file = f.name;
        r.sha256Before = Sha256Hex(f.bytes);
    }
    for (const std::size_t i : m.match.candidates) r.candidates.push_back(files_[i].name);
    if (!tap.Sent().empty()) r.sha256Sent = Sha256Hex(tap.Sent());
    if (m.discovery != LoadOutcome::Connected) {
        const OutcomeFacts facts = FactsOf(m.discovery);
        r.outcome = facts.key;
        r.status = StatusTextOf(m.discovery);
        r.exitStatus = facts.exitStatus;
    } else if (m.interrupted) {
        r.outcome = "interrupted";
        r.status = Tr("stopped before its load began", "остановлено до начала загрузки");
        r.exitStatus = exit_status::Interrupted;
    } else if (m.match.verdict != MeterMatch::Verdict::Chosen) {
        r.exitStatus = exit_status::FileRefused;
        switch (m.match.verdict) {
            case MeterMatch::Verdict::Chosen:
                break;
            case MeterMatch::Verdict::NoFile:
                r.outcome = "no_file";
                r.status =
                    Tr("no file of the folder fits it", "ни один файл папки ему не подходит");
                break;
            case MeterMatch::Verdict::SeveralFiles:
                r.outcome = "several_files";
                r.status = Tr("several files fit it alike", "подходят несколько файлов");
                break;
            case MeterMatch::Verdict::WouldRewrite:
                r.outcome = "would_rewrite";
                r.status =
                    Tr("the load would rewrite the file to fit the meter's type; use "
                       "varnok load",
                       "загрузка переписала бы файл под тип прибора; используйте "
                       "varnok load");
                break;
        }
    }
    r.durationMs = (clock.NowUs() - startUs) / 1000;
    m.phase = BenchPhase::Finished;
    changed_.notify_all();
}

void Bench::Load(BenchMeter& m, Loader& loader, BenchUi& ui) {
    const FolderFile& f = files_[*m.match.file];
    ui.copy = copies_.Copy(m.portNo, f.bytes);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ui.copy.empty()) {
            m.row.outcome = "file_error";
            m.row.status =
                Tr("the copy of the file could not be written", "копию файла не удалось записать");
            m.row.exitStatus = exit_status::FileFailed;
            SetState(m, Tr("failed", "ошибка"), m.row.status);
            return;
        }
        const DeviceLink& l = m.link;
        m.total = f.size == kParamFileSize                         ? 50
                  : IsFullImageInstrument(l.DevType, l.DevVersion) ? 276
                                                                   : 260;
        m.phase = BenchPhase::Loading;
        SetState(m, Tr("loading", "загрузка"), Tr("loading ", "загрузка ") + f.name);
    }
    loader.Load();
    const LoadOutcome outcome = loader.Outcome();
    const OutcomeFacts facts = FactsOf(outcome);
    const std::optional<std::vector<std::uint8_t>> after = ReadWholeFile(f.path);
    const std::lock_guard<std::mutex> lock(mutex_);
    BenchRow& r = m.row;
    if (after) r.sha256After = Sha256Hex(*after);
    if (!ui.started) {
        // Stopped before its file was chosen: the port was let go unused.
        m.interrupted = true;
        r.outcome = "interrupted";
        r.status = Tr("stopped before its load began", "остановлено до начала загрузки");
        r.exitStatus = exit_status::Interrupted;
    } else {
        r.outcome = facts.key;
        r.status = ui.fileError ? *ui.fileError : ui.status;
        r.exitStatus = facts.exitStatus;
        r.declinedQuestion = ui.declined;
    }
    m.loaded = outcome == LoadOutcome::Done;
    SetState(m,
             m.loaded                     ? Tr("loaded", "загружен")
             : r.outcome == "interrupted" ? Tr("interrupted", "прервано")
                                          : Tr("failed", "ошибка"),
             (r.status.empty() ? r.outcome : StatusWithMeaning(r.status)));
}

int Bench::Summarise(std::string& outcome) {
    int loaded = 0;
    int skipped = 0;
    int failed = 0;
    std::string reasons;
    for (const auto& m : meters_) {
        if (!m->found) continue;
        const BenchRow& r = m->row;
        if (m->loaded) {
            ++loaded;
            continue;
        }
        const bool skip = r.exitStatus == exit_status::Declined ||
                          r.exitStatus == exit_status::TurnedAway ||
                          r.exitStatus == exit_status::Interrupted ||
                          (r.exitStatus == exit_status::FileRefused && !m->loaded &&
                           (r.outcome == "no_file" || r.outcome == "several_files" ||
                            r.outcome == "would_rewrite"));
        (skip ? skipped : failed)++;
        std::string why = r.status.empty() ? r.outcome : r.status;
        if (!r.declinedQuestion.empty()) {
            why += Tr(" (declined: ", " (отклонён вопрос: ") + r.declinedQuestion + ")";
        }
        reasons +=
            Format("  %s %2d (%s): %s: %s\n", Tr("port", "порт"), m->portNo, m->device.c_str(),
                   skip ? Tr("skipped", "пропущен") : Tr("failed", "ошибка"), why.c_str());
    }
    summary_ = {{"loaded", loaded}, {"skipped", skipped}, {"failed", failed}};
    std::string text = Format(
        Tr("Loaded %d, skipped %d, failed %d.\n", "Загружено %d, пропущено %d, с ошибкой %d.\n"),
        loaded, skipped, failed);
    text += reasons;
    for (const FolderFile& f : files_) {
        if (f.refusal == FolderFileRefusal::None) continue;
        text += Format(Tr("  file %s: never sent: %s\n", "  файл %s: не отправлялся: %s\n"),
                       f.name.c_str(), RefusalWords(f).c_str());
    }
    if (!AnyFound()) {
        text += Tr("No meter answered. `varnok ports` shows what stands in the way.\n",
                   "Ни один прибор не ответил. `varnok ports` покажет, что мешает.\n");
    }
    std::fputs(text.c_str(), human_);
    std::fflush(human_);
    int status = exit_status::Done;
    outcome = "done";
    if (stopping_) {
        status = exit_status::Interrupted;
        outcome = "interrupted";
    } else if (!AnyFound()) {
        status = exit_status::NoInstrument;
        outcome = "no_instrument";
    } else if (skipped + failed > 0) {
        status = exit_status::BatchIncomplete;
        outcome = "incomplete";
    }
    return status;
}

std::vector<BenchRow> Bench::FileRows(const std::string& startTime) const {
    std::vector<BenchRow> rows;
    for (const FolderFile& f : files_) {
        if (f.refusal == FolderFileRefusal::None) continue;
        BenchRow r;
        r.startTime = startTime;
        r.file = f.name;
        if (!f.bytes.empty()) r.sha256Before = Sha256Hex(f.bytes);
        r.outcome = RefusalKey(f.refusal);
        r.status = RefusalWords(f);
        r.exitStatus = f.refusal == FolderFileRefusal::Unreadable ? exit_status::FileFailed
                                                                  : exit_status::FileRefused;
        rows.push_back(r);
    }
    return rows;
}

Json Bench::ResultJson(int status, const std::string& outcome,
                       const std::vector<BenchRow>& rows) const {
    Json result = {{"command", "batch"}};
    PutName(result, "folder", o_.files.front());
    result["exit_status"] = status;
    result["outcome"] = outcome;
    result["interrupted"] = stopping_.load();
    result["answer"] = o_.answer ? (*o_.answer ? "yes" : "no") : "no_by_default";
    if (o_.reportPath.empty()) {
        result["report"] = nullptr;
    } else {
        PutName(result, "report", o_.reportPath);
    }
    Json files = Json::array();
    for (const FolderFile& f : files_) {
        Json file = Json::object();
        PutName(file, "name", f.name);
        file["size"] = f.size;
        const char* kind = FolderFileKind(f);
        file["kind"] = kind != nullptr ? Json(kind) : Json(nullptr);
        file["sha256"] = f.bytes.empty() ? Json(nullptr) : Json(Sha256Hex(f.bytes));
        file["refused"] =
            f.refusal == FolderFileRefusal::None ? Json(nullptr) : Json(RefusalKey(f.refusal));
        file["reason"] =
            f.refusal == FolderFileRefusal::None ? Json(nullptr) : TextValue(RefusalWords(f));
        files.push_back(file);
    }
    result["files"] = files;
    Json meters = Json::array();
    for (const BenchRow& r : rows) meters.push_back(BenchRowJson(r));
    result["meters"] = meters;
    result["summary"] = summary_;
    Json ports = Json::array();
    for (const auto& m : meters_) {
        for (const PortAttempt& a : m->attempts) {
            Json attempt = {{"port", a.portNo}};
            PutName(attempt, "device", m->device);
            attempt["probe"] = a.probeNo;
            attempt["outcome"] = OutcomeKey(a.outcome);
            ports.push_back(attempt);
        }
    }
    result["ports"] = ports;
    return result;
}

bool Bench::AnyFound() const {
    return std::any_of(meters_.begin(), meters_.end(),
                       [](const auto& m) { return m->found.has_value(); });
}

std::vector<BenchRow> Bench::Rows() const {
    std::vector<BenchRow> rows;
    for (const auto& m : meters_) {
        if (m->found) rows.push_back(m->row);
    }
    return rows;
}

// A result that ends the command before any port is touched.
int BatchRefused(const Options& o, Environment& env, const std::string& what, int status,
                 const std::string& error) {
    std::fprintf(env.err, "varnok: %s: %s\n", what.c_str(), error.c_str());
    if (o.json) {
        Json result = {{"command", "batch"}};
        PutName(result, "folder", o.files.front());
        result["exit_status"] = status;
        result["outcome"] = status == exit_status::Usage ? "usage" : "file_error";
        result["error"] = TextValue(what + ": " + error);
        PrintJson(env.out, result);
    }
    return status;
}

}  // namespace

int BatchCommand(const Options& o, Environment& env) {
    const std::string& folder = o.files.front();
    if (!env.workerPort) {
        return BatchRefused(o, env, "batch", exit_status::Usage,
                            Tr("this system gives no port layer for a bench",
                               "эта система не даёт портов для стенда"));
    }
    // The record is opened first: nothing is sent unless it can be kept.
    BenchReport report;
    if (!o.reportPath.empty()) {
        std::FILE* file = env.openFile ? env.openFile(o.reportPath, "ab")
                                       : std::fopen(o.reportPath.c_str(), "ab");
        if (!report.Open(file, o.reportPath)) {
            return BatchRefused(o, env, o.reportPath, exit_status::FileFailed,
                                Tr("the report cannot be written", "отчёт не записывается"));
        }
    }
    std::string error;
    std::optional<std::vector<FolderFile>> files = ReadFolder(folder, error);
    if (!files) {
        return BatchRefused(o, env, folder, exit_status::FileFailed,
                            Tr("the folder cannot be read: ", "папка не читается: ") + error);
    }
    CopyFolder copies;
    if (!copies.Make(error)) {
        return BatchRefused(o, env, folder, exit_status::FileFailed,
                            Tr("no private folder for the files being loaded: ",
                               "нет личной папки для загружаемых файлов: ") +
                                error);
    }
    const std::string startTime = UtcNow();
    Bench bench(o, env, std::move(*files), copies);
    {
        // A stop signal from here on ends the bench in order.
        const std::shared_ptr<void> stops =
            env.catchStops ? env.catchStops([&bench] { bench.Stop(); }) : nullptr;
        bench.Run();
    }
    std::string outcome;
    int status = bench.Summarise(outcome);
    std::vector<BenchRow> rows = bench.Rows();
    for (BenchRow& r : bench.FileRows(startTime)) rows.push_back(std::move(r));
    if (!o.reportPath.empty() && !report.Write(rows)) {
        std::fprintf(
            env.err, "varnok: %s: %s\n", o.reportPath.c_str(),
            Tr("the report could not be written in full", "отчёт не удалось записать полностью"));
        status = exit_status::FileFailed;
        outcome = "file_error";
    }
    if (o.json) PrintJson(env.out, bench.ResultJson(status, outcome, rows));
    return status;
}

}  // namespace varnok::tool
