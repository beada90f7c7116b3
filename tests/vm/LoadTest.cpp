// Whole discovery, table and parameter loads through the core and the
// terminal port layer on a real kernel serial driver, inside a guest of
// tests/vm/vm_run.py, against flowmeter-sim on the host. The port numbers
// lead to the guest's own device names, as in the program. With the FTDI
// adapter, the adapter is pulled out of the guest (QEMU's device_del) at the
// points of the pseudo-terminal drills and put back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "FarEnd.h"
#include "device/Clock.h"
#include "device/Discovery.h"
#include "linux/serial/ComPort.h"
#include "linux/serial/PortNames.h"
#include "loading/LoadTexts.h"
#include "loading/Loader.h"
#include "sim/SampleFiles.h"
#include "support/CaseNames.h"
#include "support/LineCases.h"
#include "support/ScriptedUi.h"
#include "support/TempDir.h"

namespace varnok::vm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::Painted;

const char* const kTableMeter = "meter --type 7 --version 41 --serial 39303132";
const char* const kParamMeter = "meter --type 5 --version 35 --serial 36323137";

// The program's own port operations, with every open's outcome recorded.
class RecordingPortOps : public posix::TermiosPortOps {
public:
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        posix::TermiosPortOps::OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
        opens.emplace_back(portNo, result);
    }
    std::vector<std::pair<int, PortResult>> opens;
};

// The scripted window, with the moment of each repaint.
class TimedUi : public test::ScriptedUi {
public:
    void Repaint() override {
        ScriptedUi::Repaint();
        paintedAt.push_back(Clock::now());
    }
    std::vector<Clock::time_point> paintedAt;
};

std::size_t CountOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
}

class VmLoad : public ::testing::Test {
protected:
    void SetUp() override {
        if (ThisGuest().dut.empty()) {
            GTEST_SKIP() << "runs only inside a guest of tests/vm/vm_run.py";
        }
    }
    void TearDown() override { loader.ReleasePort(); }

    std::string WriteFile(const std::vector<std::uint8_t>& bytes) {
        std::string path = dir.File("load.bin");
        sim::WriteFile(path, bytes);
        return path;
    }

    void Load(const std::string& path) {
        ui.files.push_back(path);
        loader.Load();
    }

    bool Showed(const char* text) const {
        return std::any_of(ui.painted.begin(), ui.painted.end(),
                           [&](const Painted& p) { return p.text == text; });
    }

    // The port number of the last successful open.
    int OpenedPort() const {
        for (auto it = port.opens.rbegin(); it != port.opens.rend(); ++it) {
            if (it->second == port_result::Ok) return it->first;
        }
        return 0;
    }

    test::TempDir dir;
    RecordingPortOps port;
    SteadyClock clock;
    TimedUi ui;
    Loader loader{port, ui, clock};
};

TEST_F(VmLoad, DiscoveryFindsTheMeterOnTheDevicesPortNumber) {
    AskFarEnd(kTableMeter);
    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.text;
    EXPECT_EQ(loader.Link().DevType, 7);
    EXPECT_EQ(loader.Link().DevVersion, 41);
    EXPECT_EQ(loader.Link().DevSerial, 9012);
    EXPECT_EQ(ui.Last(), (Painted{kTextConnected, StatusColour::Navy}));
    EXPECT_EQ(OpenedPort(), PortNumberOf(ThisGuest().dut));
}

// No meter: every port number is tried and given up with its own outcome.
TEST_F(VmLoad, ScanWithoutAMeterPassesOverEveryPort) {
    AskFarEnd("idle");
    loader.Connection();
    EXPECT_FALSE(loader.Link().Connected);
    EXPECT_FALSE(loader.Link().PortOpen);
    EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red}));

    const Guest& g = ThisGuest();
    std::vector<std::pair<int, PortResult>> expected;
    for (int portNo = kFirstPortNo; portNo <= kLastPortNo; ++portNo) {
        const std::string path = posix::PortDeviceName(portNo);
        const std::string name = path.substr(std::string("/dev/").size());
        PortResult code = port_result::NoSuchPort;
        if (path == g.dut) {
            code = port_result::Ok;  // opened, probed, nobody answers
        } else if (name == g.console || (g.driver == "acm" && name == "ttyS1")) {
            code = port_result::Busy;  // the console; the relay to the far end
        } else if (name.rfind("ttyS", 0) == 0) {
            code = port_result::GetStateFailed;  // a built-in name without hardware
        }
        expected.emplace_back(portNo, code);
    }
    // Each port once: the scan does not open a port for each probe.
    std::vector<std::pair<int, PortResult>> firstOpens;
    for (const auto& open : port.opens) {
        if (std::none_of(firstOpens.begin(), firstOpens.end(),
                         [&](const auto& seen) { return seen.first == open.first; })) {
            firstOpens.push_back(open);
        }
    }
    EXPECT_EQ(firstOpens, expected);
}

TEST_F(VmLoad, TableLoad) {
    AskFarEnd(std::string(kTableMeter) + " --scale 0");
    const std::size_t before = CountOf(MeterLog(), "check-codes ok");
    Load(WriteFile(sim::MakeTableFile()));
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << MeterLog();
    EXPECT_FALSE(loader.Link().PortOpen);
    EXPECT_EQ(CountOf(MeterLog(), "check-codes ok"), before + 1);
}

// Over each protocol, in the cases run on pseudo-terminals too.
using test::ProtocolCase;

class VmParamLoad : public VmLoad, public ::testing::WithParamInterface<ProtocolCase> {};

TEST_P(VmParamLoad, OverEachProtocol) {
    AskFarEnd(std::string(kParamMeter) + " --protocol " + GetParam().protocol);
    const std::size_t before = CountOf(MeterLog(), "check-codes ok");
    sim::ParamFileRecipe want;
    want.interfaceByte = GetParam().interfaceByte;
    Load(WriteFile(sim::MakeParamFile(want)));
    EXPECT_EQ(ui.Last(), (Painted{kTextDone, StatusColour::Navy})) << MeterLog();
    EXPECT_EQ(loader.Link().TxLen, GetParam().txLen);
    EXPECT_EQ(CountOf(MeterLog(), "check-codes ok"), before + 1);
}

INSTANTIATE_TEST_SUITE_P(Protocols, VmParamLoad, ::testing::ValuesIn(test::kProtocolCases),
                         test::NameByName());

// --- The adapter pulled out ------------------------------------------------

// The sysfs folder of the USB device behind a USB serial terminal: the
// terminal's device is the adapter's port, under its interface, under the
// USB device.
std::string UsbDeviceOf(const std::string& dut) {
    const std::string name = dut.substr(std::string("/dev/").size());
    std::error_code ec;
    const auto port = std::filesystem::canonical("/sys/class/tty/" + name + "/device", ec);
    return ec ? std::string() : port.parent_path().parent_path().string();
}

// Notes the moment the adapter leaves the guest: its USB device's entry in
// sysfs goes once the kernel has handled the disconnect, whether or not a
// program still holds the terminal (the terminal's own entry may stay until
// the last close).
class UnplugWatch {
public:
    explicit UnplugWatch(const std::string& dut)
        : entry_(UsbDeviceOf(dut)), thread_([this] {
              struct stat st {};
              while (!stop_ && stat(entry_.c_str(), &st) == 0) {
                  std::this_thread::sleep_for(2ms);
              }
              if (!stop_) gone_ = Clock::now();
              done_ = true;
          }) {}
    ~UnplugWatch() {
        stop_ = true;
        thread_.join();
    }
    UnplugWatch(const UnplugWatch&) = delete;
    UnplugWatch& operator=(const UnplugWatch&) = delete;

    // When the terminal went; waits for it up to limit.
    std::optional<Clock::time_point> Gone(std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done_ && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
        if (!done_) return std::nullopt;
        return gone_;
    }

private:
    std::string entry_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    Clock::time_point gone_{};
    std::thread thread_;
};

// The adapter's terminal, under whichever name it came back.
std::string WaitForAdapter(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        for (int i = 0; i < 8; ++i) {
            std::string path = "/dev/ttyUSB" + std::to_string(i);
            if (access(path.c_str(), F_OK) == 0) return path;
        }
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

struct UnplugCase {
    const char* name;
    const char* meter;
    const char* fault;  // where the simulator vanishes: then the adapter goes
    bool tableFile;
    const char* lost;      // what the program shows; nullptr: the scan finds nothing
    bool staleHandleOpen;  // something else still holds the old terminal
};

class AdapterPulledOut : public VmLoad, public ::testing::WithParamInterface<UnplugCase> {
protected:
    void SetUp() override {
        VmLoad::SetUp();
        if (IsSkipped()) return;
        if (ThisGuest().driver != "ftdi") {
            GTEST_SKIP() << "only the USB adapter can be pulled out of the guest";
        }
        AskFarEnd("unplug-on-hangup on");
    }
    void TearDown() override {
        VmLoad::TearDown();
        if (stale_ >= 0) close(stale_);
        if (ThisGuest().driver == "ftdi") {
            AskFarEnd("unplug-on-hangup off");
            AskFarEnd("replug");  // does nothing when it is in
        }
    }
    int stale_ = -1;
};

TEST_P(AdapterPulledOut, ReportsTheLossClosesThePortAndLoadsOnceItIsBack) {
    const UnplugCase& c = GetParam();
    const std::string before = WaitForAdapter(5s);
    ASSERT_FALSE(before.empty()) << "no adapter in the guest";
    if (c.staleHandleOpen) {
        // A plain open of the superuser, which the exclusive hold lets by.
        stale_ = open(before.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(stale_, 0);
    }
    AskFarEnd(std::string(c.meter) + " " + c.fault);
    const auto file = c.tableFile ? sim::MakeTableFile() : [] {
        sim::ParamFileRecipe want;
        want.interfaceByte = 4;
        return sim::MakeParamFile(want);
    }();
    const std::string path = WriteFile(file);

    ASSERT_FALSE(UsbDeviceOf(before).empty()) << "no USB device behind " << before;
    UnplugWatch watch(before);
    const auto started = Clock::now();
    if (c.lost != nullptr) {
        Load(path);
        EXPECT_EQ(ui.Last(), (Painted{c.lost, StatusColour::Red})) << MeterLog();
        EXPECT_TRUE(ui.loadEnabled);
        EXPECT_TRUE(ui.fileErrors.empty());
    } else {
        loader.Connection();
        EXPECT_EQ(ui.Last(), (Painted{kTextNotConnected, StatusColour::Red})) << MeterLog();
    }
    EXPECT_FALSE(loader.Link().Connected);
    EXPECT_FALSE(loader.Link().PortOpen) << "the port was not closed";
    EXPECT_EQ(sim::ReadFile(path), file) << "the load file changed";
    const auto gone = watch.Gone(3s);
    ASSERT_TRUE(gone.has_value()) << "the adapter was not pulled out";
    const auto reportedAfter = ui.paintedAt.back() - *gone;
    std::cout << "loss reported "
              << std::chrono::duration_cast<std::chrono::milliseconds>(reportedAfter).count()
              << " ms after the adapter left; the load took "
              << std::chrono::duration_cast<std::chrono::milliseconds>(ui.paintedAt.back() -
                                                                       started)
                     .count()
              << " ms\n";
    // At the hang-up itself, not when a read time-out (1000 ms at the least)
    // has run out: that would be within the second as well.
    EXPECT_LT(reportedAfter, 500ms) << "the loss was noticed only by a time-out";

    AskFarEnd("replug");
    AskFarEnd(std::string(c.meter));
    const std::string after = WaitForAdapter(10s);
    ASSERT_FALSE(after.empty()) << "the adapter did not come back";
    if (c.staleHandleOpen) {
        EXPECT_NE(after, before) << "held, the old name cannot come back";
    }

    // The next click (after a scan that found nothing: the program started
    // again) finds the meter under whatever name and loads.
    const std::size_t done = CountOf(MeterLog(), "check-codes ok");
    TimedUi restartedUi;
    Loader restarted(port, restartedUi, clock);
    restartedUi.files.push_back(path);
    restarted.Load();
    EXPECT_TRUE(std::any_of(restartedUi.painted.begin(), restartedUi.painted.end(),
                            [](const Painted& p) { return p.text == kTextWait; }))
        << "the click did not scan the ports again";
    EXPECT_EQ(restartedUi.Last(), (Painted{kTextDone, StatusColour::Navy})) << MeterLog();
    EXPECT_EQ(CountOf(MeterLog(), "check-codes ok"), done + 1);
    EXPECT_EQ(OpenedPort(), PortNumberOf(after));
    EXPECT_EQ(sim::ReadFile(path), file);
    restarted.ReleasePort();
}

INSTANTIATE_TEST_SUITE_P(
    Moments, AdapterPulledOut,
    ::testing::Values(UnplugCase{"InsideTheIdentificationReply", kTableMeter, "--vanish ident:3",
                                 true, nullptr, false},
                      UnplugCase{"InsideTheStateReply", kTableMeter, "--vanish state:4", true,
                                 kTextTableLinkLost, false},
                      UnplugCase{"AfterOneHundredTableBytes", kTableMeter, "--hangup-after 100",
                                 true, kTextTableLinkLost, false},
                      UnplugCase{"BeforeTheFinalAnswer", kTableMeter, "--vanish final:0", true,
                                 kTextTableLinkLost, true},
                      UnplugCase{"DuringAParameterLoad", kParamMeter, "--hangup-after 20", false,
                                 kTextParamLinkLost, false}),
    test::NameByName());

}  // namespace
}  // namespace varnok::vm
