// Times what honouring other programs' claims costs the scan and a load:
//   - a scan of sixteen names with nothing behind them, through the port
//     layer, beside the same scan through bare open() calls as the port
//     layer made them before it read any lock state (target: at most 5 ms
//     over);
//   - the lock state read and our lock file made and removed for one open,
//     on the pseudo-terminal of a simulated meter, beside a whole table load
//     with its discovery.
//
//   build/bench/port_claims_benchmark [rounds]
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "LoadTiming.h"
#include "linux/serial/LockFiles.h"
#include "linux/serial/MappedPortOps.h"
#include "linux/serial/PortVerdict.h"
#include "sim/SampleFiles.h"
#include "support/SimProcess.h"
#include "support/TempDir.h"

namespace {

using varnok::bench::Clock;
using varnok::bench::Median;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The port layer's work for a name with nothing behind it before lock state
// was read: the console check's stat and the open, both failing.
class BareOpenPortOps final : public varnok::posix::TermiosPortOps {
public:
    explicit BareOpenPortOps(std::string folder) : folder_(std::move(folder)) {}
    void OpenPort(int portNo, std::uint32_t, std::uint8_t, std::uint8_t, std::uint8_t,
                  varnok::PortResult& result, varnok::PortHandle& handle) override {
        const std::string path = folder_ + "/ttyUSB" + std::to_string(portNo);
        struct stat st {};
        (void)stat(path.c_str(), &st);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) close(fd);
        handle = varnok::InvalidPortHandle;
        result = varnok::port_result::NoSuchPort;
    }

private:
    std::string folder_;
};

double TimeScan(varnok::PortOps& port, int rounds) {
    varnok::SteadyClock steady;
    varnok::bench::TimingUi ui;
    varnok::Loader loader(port, ui, steady);
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        loader.Connection();
        ms.push_back(MsSince(start));
    }
    return Median(ms);
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    varnok::test::TempDir dir;
    std::printf("%d rounds each\n", rounds);

    // Sixteen names with nothing behind them, lock folders as on the system
    // (read only: nothing is ever opened, so nothing is written).
    varnok::posix::MappedPortOps empty;
    for (int n = 1; n <= 16; ++n) empty.Map(n, dir.File("ttyUSB" + std::to_string(n)));
    BareOpenPortOps bare(dir.Path().string());
    const double scan = TimeScan(empty, rounds);
    const double before = TimeScan(bare, rounds);
    std::printf(
        "scan, 16 empty names      median %7.3f ms  bare opens %7.3f ms  over %6.3f ms  "
        "(target <= 5 ms: %s)\n",
        scan, before, scan - before, scan - before <= 5.0 ? "met" : "MISSED");

    // One open's lock state on a meter's terminal, beside a whole load.
    const std::vector<std::string> meterOptions{"--type", "7",        "--version",
                                                "41",     "--serial", "39303132"};
    varnok::test::SimProcess meter(FLOWMETER_SIM, meterOptions);
    // The lock folder on a tmpfs, as /run/lock is.
    const std::string shm = "/dev/shm/varnok-bench-" + std::to_string(getpid());
    const bool onTmpfs = mkdir(shm.c_str(), 0700) == 0;
    const std::vector<std::string> lockFolders{onTmpfs ? shm : dir.Path().string()};
    std::vector<double> verdictMs;
    std::vector<double> lockMs;
    bool sound = true;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        const varnok::posix::HeldVerdict v = varnok::posix::JudgePort(meter.Path(), lockFolders);
        verdictMs.push_back(MsSince(start));
        const auto taking = Clock::now();
        const varnok::posix::LockTaking lock =
            varnok::posix::TakeLockFile(lockFolders, meter.Path());
        varnok::posix::ReleaseLockFile(lock.path.c_str());
        lockMs.push_back(MsSince(taking));
        sound = sound && !v.held && lock.outcome == varnok::posix::LockTaking::Outcome::Taken;
    }
    if (onTmpfs) rmdir(shm.c_str());
    if (!sound) {
        std::fprintf(stderr, "the meter's port counts as held or no lock file was made\n");
        return 1;
    }
    const std::string file = dir.File("table.tbl");
    varnok::sim::WriteFile(file, varnok::sim::MakeTableFile());
    varnok::posix::MappedPortOps port;
    port.SetLockFolders(lockFolders);
    port.Map(1, meter.Path());
    varnok::SteadyClock steady;
    varnok::bench::TimingUi ui;
    ui.file = file;
    varnok::Loader loader(port, ui, steady);
    std::vector<double> loadMs;
    for (int i = 0; i < rounds; ++i) {
        ui.doneAt = {};
        const auto start = Clock::now();
        loader.Load();  // with its discovery: the link is not connected
        if (ui.doneAt == Clock::time_point{}) {
            std::fprintf(stderr, "the load did not complete: %s\n", ui.text.c_str());
            return 1;
        }
        loadMs.push_back(std::chrono::duration<double, std::milli>(ui.doneAt - start).count());
    }
    const double verdict = Median(verdictMs);
    const double lock = Median(lockMs);
    const double load = Median(loadMs);
    std::printf(
        "one open's lock state      verdict %6.3f ms  own lock file %6.3f ms  "
        "table load with discovery %7.2f ms  share %5.2f %%\n",
        verdict, lock, load, 100.0 * (verdict + lock) / load);
    return 0;
}
