/*
 * Runs a worker thread for each port and shows their progress from the thread that called Run. Run
 * fills meters_ before it starts a worker, then sleeps in WaitShowing, which redraws whenever
 * changed_ is notified and returns when each meter is finished or absent. mutex_ guards the meters
 * and the display between the workers, Stop and that loop.
 */
#include "tool/BatchBench.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "tool/BatchFolder.h"
#include "tool/Format.h"
#include "tool/HolderReport.h"
#include "tool/InstrumentReport.h"
#include "tool/Language.h"
#include "tool/PortWords.h"

namespace varnok::tool {

// With JSON output the display moves to err, which leaves out to the result. The options,
// environment, copies and keeper are held by reference and must outlive the bench.
Bench::Bench(const Options& o, Environment& env, std::vector<PortTarget> targets,
             std::vector<FolderFile> files, CopyFolder& copies, RecordKeeper& keeper,
             std::string batch)
    : o_(o),
      env_(env),
      targets_(std::move(targets)),
      files_(std::move(files)),
      copies_(copies),
      keeper_(keeper),
      batch_(std::move(batch)),
      display_(o.json ? env.err : env.out,
               (o.json ? env.errIsTerminal : env.outIsTerminal) && env.redrawsInPlace) {}

// The flag is set before the lock is taken, so Stopping() turns true even while another thread
// holds mutex_. The caller must not hold it.
void Bench::Stop() {
    stopping_ = true;
    const std::lock_guard<std::mutex> lock(mutex_);
    Event(Tr("stopping: nothing new is started; transfers on the line finish",
             "остановка: новое не начинается, передачи на линии завершаются"));
}

std::vector<LoadRecord> Bench::Records() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    std::vector<LoadRecord> records;
    for (const auto& m : meters_) {
        if (m->found) records.push_back(m->record);
    }
    return records;
}

void Bench::PortTried(const PortAttempt& a) {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& m : meters_) {
        if (m->portNo != a.portNo) continue;
        m->attempts.push_back(a);
        // An entry is added even without a port layer, so details and attempts keep the same
        // indexes.
        const AttemptDetail& detail =
            m->details.emplace_back(m->ports ? DetailOf(a, *m->ports->layer) : AttemptDetail{});
        // Told for the first probe only; later probes of the same port add their details without
        // repeating the line.
        if (!detail.whyNotOpened.empty() && a.probeNo == 1) {
            Event(AttemptText(a, m->device) + ": " + detail.whyNotOpened);
        }
        if (a.outcome == PortOutcome::Found) m->found = a;
        if (a.outcome == PortOutcome::HeldByOther || a.outcome == PortOutcome::AccessDenied) {
            std::string line = AttemptText(a, m->device);
            if (detail.holder) line += ": " + HolderText(*detail.holder);
            Event(line);
        }
    }
}

void Bench::Event(const std::string& line) {
    display_.Event(line);
    changed_.notify_all();
}

void Bench::MeterEvent(const BenchMeter& m, const std::string& event) {
    Event(PortWords(m.portNo, m.device) + ": " + event);
}

void Bench::SetState(BenchMeter& m, const std::string& state, const std::string& event) {
    m.state = state;
    if (!event.empty()) MeterEvent(m, event);
    changed_.notify_all();
}

template <typename Done>
void Bench::WaitShowing(std::unique_lock<std::mutex>& lock, Done done) {
    // Drawing comes before the test, so the state that ends the wait is shown too. The lock is
    // released only inside the waits.
    for (;;) {
        display_.Show(meters_, files_);
        if (done()) return;
        const bool moving = std::any_of(meters_.begin(), meters_.end(), [](const auto& m) {
            return m->phase == BenchPhase::Loading;
        });
        if (display_.Live() && moving) {
            // The byte counts move without events: redrawn five times a second.
            changed_.wait_for(lock, std::chrono::milliseconds(200));
        } else {
            // No timeout here: a change of phase that does not notify changed_ would leave this
            // loop asleep.
            changed_.wait(lock);
        }
    }
}

void Bench::Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (const FolderFile& f : files_) {
        if (f.refusal != FolderFileRefusal::None) {
            Event(Format(Tr("file %s: never sent: %s", "файл %s: не будет отправлен: %s"),
                         f.name.c_str(), RefusalWords(f).c_str()));
        }
    }
    for (const PortTarget& t : targets_) {
        auto m = std::make_unique<BenchMeter>();
        m->portNo = t.portNo;
        m->device = t.name;
        m->state = Tr("probing", "поиск");
        meters_.push_back(std::move(m));
    }
    std::vector<std::jthread> workers;
    workers.reserve(meters_.size());
    // The workers start while Run holds mutex_, so one that needs it waits until WaitShowing first
    // sleeps. The captured pointer stays valid because meters_ owns each meter on the heap.
    for (const auto& m : meters_) workers.emplace_back([this, meter = m.get()] { Work(*meter); });

    WaitShowing(lock, [&] {
        return std::all_of(meters_.begin(), meters_.end(), [](const auto& m) {
            return m->phase == BenchPhase::Finished || m->phase == BenchPhase::Absent;
        });
    });
    // A worker may still need mutex_ after its phase has changed; joining it with the lock held
    // could deadlock.
    lock.unlock();
    workers.clear();  // joins every worker
    lock.lock();
    display_.Show(meters_, files_);
}

}  // namespace varnok::tool
