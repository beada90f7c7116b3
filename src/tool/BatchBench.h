#pragma once
// batch's bench: a worker thread per port, each with a port layer of its
// own, takes its meter along one path (probed, matched, loaded, recorded)
// while the display shows them all.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "loading/Loader.h"
#include "tool/BatchCopies.h"
#include "tool/BatchDisplay.h"
#include "tool/BatchMatch.h"
#include "tool/BatchMeter.h"
#include "tool/BatchUi.h"
#include "tool/Outcomes.h"
#include "tool/ProbeWatch.h"
#include "tool/ToolMain.h"
#include "tool/records/RecordKeeper.h"

namespace varnok::tool {

class Bench final : private ProbeObserver {
public:
    // A worker for each target; batch: the id the records of this run share.
    Bench(const Options& o, Environment& env, std::vector<PortTarget> targets,
          std::vector<FolderFile> files, CopyFolder& copies, RecordKeeper& keeper,
          std::string batch);

    // Runs a worker per port until every one has finished.
    void Run();
    // A stop signal: nothing new is started; transfers on the line finish.
    // Safe from another thread.
    void Stop();
    bool Stopping() const { return stopping_; }

    // Once Run has returned: the folder's files, every port's meter, and
    // whether a record could not be committed.
    const std::vector<FolderFile>& Files() const { return files_; }
    const std::deque<std::unique_ptr<BenchMeter>>& Meters() const { return meters_; }
    bool JournalFailed() const { return journalFailed_; }
    // The records of the meters identified, in the order of their ports.
    std::vector<LoadRecord> Records() const;

private:
    // How a meter's attempt ended, for its record.
    struct MeterEnd {
        OutcomeFacts facts;
        std::string status;
        std::string declined;
    };

    // The meter's way, on its worker's thread (BatchWorker.cpp).
    void Work(BenchMeter& m);
    // Discovery on its port; the end when no meter was identified there
    // (nullopt) or when the window turns it away.
    bool Probe(BenchMeter& m, Loader& loader, std::optional<MeterEnd>& end);
    // Gives the meter its file, or ends it with the reason none fits.
    std::optional<MeterEnd> Match(BenchMeter& m);
    MeterEnd Load(BenchMeter& m, Loader& loader, MeterUi& ui);
    // Commits the record as begun, before the first byte of the file.
    bool BeginRecord(BenchMeter& m);
    // Ends the record and commits it (begun first when it was not).
    void Record(BenchMeter& m, const MeterEnd& end);
    void JournalFailure(BenchMeter& m, const std::string& error);

    // ProbeObserver: each port tried, told by that port's worker.
    void PortTried(const PortAttempt& a) override;

    // Sets a meter's state words and tells the display (mutex_ held).
    void SetState(BenchMeter& m, const std::string& state, const std::string& event);
    // A line about a meter for the display (mutex_ held).
    void MeterEvent(const BenchMeter& m, const std::string& event);
    void Event(const std::string& line);  // mutex_ held
    template <typename Done>
    void WaitShowing(std::unique_lock<std::mutex>& lock, Done done);

    const Options& o_;
    Environment& env_;
    std::vector<PortTarget> targets_;
    std::vector<FolderFile> files_;
    CopyFolder& copies_;
    RecordKeeper& keeper_;
    std::string batch_;
    std::deque<std::unique_ptr<BenchMeter>> meters_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> journalFailed_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    BenchDisplay display_;
};

}  // namespace varnok::tool
