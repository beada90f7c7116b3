// The way of one meter of batch's bench, on its port's worker thread:
// probed, matched, loaded, recorded.
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/BatchBench.h"
#include "tool/Format.h"
#include "tool/Language.h"
#include "tool/records/RecordFacts.h"

namespace varnok::tool {

// Each step runs only while end is unset: Probe may turn the meter away, Match may find nothing to
// send, and Load gives an end whenever it runs. So an identified meter reaches Record with end
// set, which the dereference there relies on. A meter that was not identified gets no end and
// nothing in the journal.
void Bench::Work(BenchMeter& m) {
    std::unique_ptr<PortLayer> layer = env_.openPorts(PortTarget{m.portNo, m.device});
    // Taken before the move below leaves layer null.
    Clock& clock = layer->Time();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        m.record = keeper_.NewRecord(batch_);
        m.ports = std::make_unique<MeterPorts>(std::move(layer), m.portNo,
                                               static_cast<ProbeObserver&>(*this));
    }
    // The event and record callbacks lock mutex_, and a std::mutex must not be locked twice by one
    // thread, so Connection and Load have to run without it.
    MeterUi ui(
        o_.answer, [this] { return Stopping(); },
        [this, &m](const std::string& event) {
            const std::lock_guard<std::mutex> lock(mutex_);
            MeterEvent(m, event);
        },
        [this, &m] { return BeginRecord(m); });
    Loader loader(m.ports->counter, ui, clock);

    std::optional<MeterEnd> end;
    const bool identified = Probe(m, loader, end);
    if (identified && !end) end = Match(m);
    if (identified && !end) end = Load(m, loader, ui);
    // The port is let go before the journal is written, so a slow write does not hold it.
    loader.ReleasePort();
    if (identified) Record(m, *end);

    // The phase changes only after Record has returned, so whoever waits on changed_ and sees
    // Finished also finds the record ended.
    const std::lock_guard<std::mutex> lock(mutex_);
    m.phase = identified ? BenchPhase::Finished : BenchPhase::Absent;
    changed_.notify_all();
}

// Returns whether a meter was found. One that was found but not accepted also gives true, with end
// set, so Work records it but neither matches nor loads it. After a stop Connection is skipped,
// yet watch is still finished and the link and outcome are still copied.
bool Bench::Probe(BenchMeter& m, Loader& loader, std::optional<MeterEnd>& end) {
    if (!Stopping()) loader.Connection();
    m.ports->watch.Finish();
    const std::lock_guard<std::mutex> lock(mutex_);
    m.link = loader.Link();
    m.discovery = loader.Outcome();
    if (!m.found) return false;
    PutMeter(m.record, m.link, m.portNo, m.device);
    m.phase = BenchPhase::Found;
    SetState(
        m, Tr("found", "найден"),
        Format(Tr("type %u, version %u, serial number %s", "тип %u, версия %u, серийный номер %s"),
               static_cast<unsigned>(m.link.DevType), static_cast<unsigned>(m.link.DevVersion),
               MeterSerialText(m.link).c_str()));
    if (m.discovery != LoadOutcome::Connected) {
        // The window turns it away.
        end = MeterEnd{FactsOf(m.discovery), StatusTextOf(m.discovery), {}};
        SetState(m, Tr("turned away", "отказ"),
                 Tr("turned away: ", "отказ: ") + StatusWithMeaning(StatusTextOf(m.discovery)));
    }
    return true;
}

// Returns nullopt when the load may go on, otherwise the end that Work hands to Record. Stopping
// is called here with mutex_ held, so it must not lock mutex_ itself.
std::optional<Bench::MeterEnd> Bench::Match(BenchMeter& m) {
    const MeterEnd interrupted{
        FactsOf(BatchEnd::Interrupted),
        Tr("stopped before its load began", "остановлено до начала загрузки"),
        {}};
    const std::lock_guard<std::mutex> lock(mutex_);
    // Each meter's choice needs only its identity and the folder, so each
    // worker goes on to its load as soon as its own meter is identified.
    if (Stopping()) return interrupted;
    m.match = MatchMeter(m.link, files_);
    // The WouldRewrite case below uses the file as well as the Chosen case, so the record names a
    // file even when it is not sent.
    if (m.match.file) {
        const FolderFile& f = files_[*m.match.file];
        PutFile(m.record, f.name, f.bytes);
    }
    std::string names;
    switch (m.match.verdict) {
        case MeterMatch::Verdict::Chosen:
            SetState(m, Tr("file chosen", "файл выбран"),
                     Tr("file ", "файл ") + files_[*m.match.file].name);
            // A stop that came meanwhile starts no load.
            if (Stopping()) return interrupted;
            return std::nullopt;
        case MeterMatch::Verdict::NoFile:
            SetState(m, Tr("skipped", "пропущен"),
                     Tr("skipped: no file of the folder fits it",
                        "пропущен: ни один файл папки ему не подходит"));
            return MeterEnd{
                FactsOf(BatchEnd::NoFile),
                Tr("no file of the folder fits it", "ни один файл папки ему не подходит"),
                {}};
        case MeterMatch::Verdict::SeveralFiles:
            for (const std::size_t i : m.match.candidates) {
                names += (names.empty() ? "" : ", ") + files_[i].name;
            }
            SetState(m, Tr("skipped", "пропущен"),
                     Tr("skipped: several files fit it alike: ",
                        "пропущен: ему одинаково подходят несколько файлов: ") +
                         names);
            return MeterEnd{
                FactsOf(BatchEnd::SeveralFiles),
                Tr("several files fit it alike: ", "подходят несколько файлов: ") + names,
                {}};
        case MeterMatch::Verdict::WouldRewrite:
            SetState(m, Tr("skipped", "пропущен"),
                     Format(Tr("skipped: the load would rewrite %s to fit the meter's type; "
                               "load it with varnok load",
                               "пропущен: загрузка переписала бы %s под тип прибора; "
                               "загрузите его командой varnok load"),
                            files_[*m.match.file].name.c_str()));
            return MeterEnd{FactsOf(BatchEnd::WouldRewrite),
                            Tr("the load would rewrite the file to fit the meter's type; use "
                               "varnok load",
                               "загрузка переписала бы файл под тип прибора; используйте "
                               "varnok load"),
                            {}};
    }
    // Reached only with a verdict outside the four cases; it ends the meter without a load.
    return interrupted;
}

// Needs the file that Match chose. The copy is written and the load is run without mutex_, so
// other workers can go on meanwhile; the lock is taken just for changes to the meter's state.
Bench::MeterEnd Bench::Load(BenchMeter& m, Loader& loader, MeterUi& ui) {
    const FolderFile& f = files_[*m.match.file];
    ui.copy = copies_.Copy(m.portNo, f.bytes);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (ui.copy.empty()) {
            MeterEnd end{
                FactsOf(BatchEnd::CopyFailed),
                Tr("the copy of the file could not be written", "копию файла не удалось записать"),
                {}};
            SetState(m, Tr("failed", "ошибка"), end.status);
            return end;
        }
        const DeviceLink& l = m.link;
        // The file's size is tested first, so a parameter file gives 50 whatever the instrument;
        // any other file gives 276 for a full-image instrument and 260 for the rest.
        m.total = f.size == kParamFileSize                         ? 50
                  : IsFullImageInstrument(l.DevType, l.DevVersion) ? 276
                                                                   : 260;
        m.phase = BenchPhase::Loading;
        SetState(m, Tr("loading", "загрузка"), Tr("loading ", "загрузка ") + f.name);
    }
    loader.Load();
    const LoadOutcome outcome = loader.Outcome();
    const std::lock_guard<std::mutex> lock(mutex_);
    // The text of a file error takes precedence over the last status text.
    MeterEnd end{FactsOf(outcome), ui.fileError.value_or(ui.status), ui.declined};
    // started is set only when ChooseFile hands over the copy, so while it is false the loader's
    // outcome is replaced here. journalError tells the two causes apart, because BeginRecord sets
    // it before it refuses.
    if (!ui.started && !m.journalError.empty()) {
        // Its record could not be begun: its file was not sent.
        end = MeterEnd{FactsOf(BatchEnd::NoJournal), m.journalError, {}};
    } else if (!ui.started) {
        // Stopped before its file was chosen: the port was let go unused.
        end = MeterEnd{FactsOf(BatchEnd::Interrupted),
                       Tr("stopped before its load began", "остановлено до начала загрузки"),
                       {}};
    }
    const RecordOutcome how = end.facts.record;
    SetState(m,
             how == RecordOutcome::Loaded        ? Tr("loaded", "загружен")
             : how == RecordOutcome::Interrupted ? Tr("interrupted", "прервано")
                                                 : Tr("failed", "ошибка"),
             end.status.empty() ? end.facts.key : StatusWithMeaning(end.status));
    return end;
}

// Called through MeterUi::ChooseFile, just before the load gets its path. Returning false leaves
// the path unchosen, so a meter whose record cannot be begun is sent no file. begun tells Record
// not to begin the same record again.
bool Bench::BeginRecord(BenchMeter& m) {
    std::string error;
    if (keeper_.Begin(m.record, error)) {
        m.begun = true;
        return true;
    }
    JournalFailure(m, error);
    return false;
}

void Bench::Record(BenchMeter& m, const MeterEnd& end) {
    // Comes before the early return because Summarise reads the outcome from m.record even when
    // the journal could keep nothing.
    PutEnd(m.record, end.facts, end.status, end.declined, m.ports->counter.Sent());
    if (!m.journalError.empty()) return;  // nothing of it could be kept
    std::string error;
    // A record begun for the load needs just Finish. A meter that was turned away or skipped has
    // its record begun and finished here; if Begin fails, Finish is not tried.
    if (!(m.begun || keeper_.Begin(m.record, error)) || !keeper_.Finish(m.record, error)) {
        JournalFailure(m, error);
    }
}

// Locks mutex_, so callers must not hold it. journalFailed_ speaks for the whole run, journalError
// for this meter alone.
void Bench::JournalFailure(BenchMeter& m, const std::string& error) {
    journalFailed_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    m.journalError = error;
    MeterEvent(m, Tr("its record could not be committed: ", "запись не сохранена: ") + error);
}

}  // namespace varnok::tool
