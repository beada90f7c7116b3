// Runs the real flowmeter-sim program and talks to it over its
// pseudo-terminal with plain POSIX calls, as a serial program would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/SampleFiles.h"

extern char** environ;

namespace varnok::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Generous: a busy machine must never fail these tests.
constexpr int kReplyTimeoutMs = 5000;
constexpr auto kExitTimeout = 15s;

const Bytes kIdentifyReply{0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0xC4, 0xBC};

// One running flowmeter-sim; stopped with SIGTERM when the test ends.
class SimProcess {
public:
    explicit SimProcess(std::vector<std::string> args) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        args.insert(args.begin(), FLOWMETER_SIM_PATH);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc =
            posix_spawn(&pid_, FLOWMETER_SIM_PATH, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
        if (rc != 0) throw std::runtime_error("cannot start flowmeter-sim");
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        if (out_ >= 0) close(out_);
    }

    pid_t Pid() const { return pid_; }

    // The first line the program prints (then the next): the terminal to open.
    std::string FirstLine() {
        std::string line;
        char c = 0;
        while (true) {
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, kReplyTimeoutMs) <= 0) break;
            if (read(out_, &c, 1) != 1 || c == '\n') break;
            line += c;
        }
        return line;
    }

    // Waits for the program to end by itself; returns its exit status, or
    // -1 if it is still running after the time-out.
    int WaitExit(std::chrono::seconds limit = kExitTimeout) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    int Terminate() {
        kill(pid_, SIGTERM);
        return WaitExit();
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// Opens the terminal the way a serial program does: raw, 9600 8N2.
int OpenTerminal(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return fd;
    termios t{};
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    t.c_cflag |= CSTOPB | CLOCAL | CREAD;
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

void WriteBytes(int fd, const Bytes& bytes) {
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads up to n bytes, giving up when none comes within the time-out.
Bytes ReadBytes(int fd, std::size_t n, int timeoutMs = kReplyTimeoutMs) {
    Bytes got;
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0 || (p.revents & POLLIN) == 0) break;
        std::uint8_t buf[64];
        const ssize_t r = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (r <= 0) break;
        got.insert(got.end(), buf, buf + r);
    }
    return got;
}

// The processor time a running process has used so far (user and system).
std::chrono::milliseconds CpuTimeOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(in, text);
    // Fields after the command name (which ends with the last ')'): state is
    // field 3, utime field 14, stime field 15.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long ticks = 0;
    for (int number = 3; number <= 15 && fields >> field; ++number) {
        if (number >= 14) ticks += std::stol(field);
    }
    return std::chrono::milliseconds(ticks * 1000 / sysconf(_SC_CLK_TCK));
}

std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class FlowmeterSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("flowmeter-sim-test-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string PathIn(const std::string& name) const { return (dir_ / name).string(); }

    std::filesystem::path dir_;
};

TEST_F(FlowmeterSimProgram, AnswersTheProbeOnThePrintedTerminal) {
    SimProcess sim({});
    const std::string path = sim.FirstLine();
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
    const int fd = OpenTerminal(path);
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0x00, 0xAA, 0x01});
    EXPECT_EQ(ReadBytes(fd, 8), kIdentifyReply);
    close(fd);
}

TEST_F(FlowmeterSimProgram, TerminalIsRawWithoutSettingItUp) {
    // Every byte value must pass unchanged, even for a program that only
    // opens the terminal.
    SimProcess sim({"--type", "0x0D", "--version", "0x0A", "--serial", "7F030011"});
    const int fd = open(sim.FirstLine().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0x00, 0xAA, 0x01});
    const Bytes reply = ReadBytes(fd, 8);
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 6), (Bytes{0x0D, 0x0A, 0x7F, 0x03, 0x00, 0x11}));
    close(fd);
}

TEST_F(FlowmeterSimProgram, LinkLogAndCleanExitOnSigterm) {
    const std::string link = PathIn("com3");
    const std::string log = PathIn("sim.log");
    SimProcess sim({"--protocol", "net", "--link", link, "--log", log});
    const std::string path = sim.FirstLine();
    ASSERT_EQ(std::filesystem::read_symlink(link).string(), path);

    const int fd = OpenTerminal(link);
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0x00, 0x01, 0x65, 0xC0, 0x0B});
    EXPECT_EQ(ReadBytes(fd, 11),
              (Bytes{0x01, 0x65, 0x06, 0x07, 0x29, 0x39, 0x30, 0x31, 0x32, 0x63, 0xD0}));
    close(fd);

    EXPECT_EQ(sim.Terminate(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    const std::string text = Slurp(log);
    EXPECT_NE(text.find(" in 65\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" out D0\n"), std::string::npos) << text;
}

TEST_F(FlowmeterSimProgram, WholeTableLoadThenExitsWithOnce) {
    const std::string log = PathIn("sim.log");
    SimProcess sim({"--once", "--log", log});
    const int fd = OpenTerminal(sim.FirstLine());
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0xAA, 0x03});
    EXPECT_EQ(ReadBytes(fd, 11).size(), 11u);
    WriteBytes(fd, {0xAA, 0x09});
    ASSERT_EQ(ReadBytes(fd, 1), Bytes{0x55});
    WriteBytes(fd, MakeTableFile());
    EXPECT_EQ(ReadBytes(fd, 1), Bytes{0x30});
    close(fd);

    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_NE(Slurp(log).find("image table-276 check-codes ok"), std::string::npos);
}

TEST_F(FlowmeterSimProgram, FinalAnswerHeldBackAsOnASlowLine) {
    const std::string log = PathIn("sim.log");
    SimProcess sim({"--final-delay-ms", "300", "--log", log});
    const int fd = OpenTerminal(sim.FirstLine());
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0xAA, 0x09});
    ASSERT_EQ(ReadBytes(fd, 1), Bytes{0x55});
    Bytes table = MakeTableFile();
    const Bytes last{table.back()};
    table.pop_back();
    WriteBytes(fd, table);
    const auto sent = std::chrono::steady_clock::now();  // before the last byte
    WriteBytes(fd, last);
    EXPECT_EQ(ReadBytes(fd, 1), Bytes{0x30});
    // Never sooner; a busy machine may make it later.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
    close(fd);
    EXPECT_EQ(sim.Terminate(), 0);
    const std::string text = Slurp(log);
    EXPECT_EQ(text.rfind("0.000000 started monotonic ", 0), 0u) << text;
    EXPECT_NE(text.find(" final answer sent after 300 ms\n"), std::string::npos) << text;
}

TEST_F(FlowmeterSimProgram, ClosingThePortForgetsAHalfSentImage) {
    // With the silence reset switched off, only the close can tell the meter.
    SimProcess sim({"--idle-reset-ms", "0"});
    const std::string path = sim.FirstLine();
    int fd = OpenTerminal(path);
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0xAA, 0x09});
    ASSERT_EQ(ReadBytes(fd, 1), Bytes{0x55});
    WriteBytes(fd, Bytes(10, 0x11));
    close(fd);
    std::this_thread::sleep_for(300ms);  // the simulator polls a closed terminal every 10 ms

    fd = OpenTerminal(path);
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0x00, 0xAA, 0x01});
    EXPECT_EQ(ReadBytes(fd, 8), kIdentifyReply);
    close(fd);
}

TEST_F(FlowmeterSimProgram, HangUpEndsTheTerminal) {
    const std::string link = PathIn("com1");
    SimProcess sim({"--hangup-after", "5", "--link", link});
    const int fd = OpenTerminal(sim.FirstLine());
    ASSERT_GE(fd, 0);
    WriteBytes(fd, {0xAA, 0x09});
    ASSERT_EQ(ReadBytes(fd, 1), Bytes{0x55});
    WriteBytes(fd, Bytes(5, 0x22));

    // The slave side sees the hang-up: poll reports it, reads end.
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, kReplyTimeoutMs), 0);
    EXPECT_NE(p.revents & (POLLHUP | POLLERR), 0);
    std::uint8_t b = 0;
    EXPECT_LE(read(fd, &b, 1), 0);
    close(fd);

    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(FlowmeterSimProgram, ServesAGivenDevice) {
    // A pseudo-terminal made here stands in for a serial device: the
    // simulator takes its slave side, the test talks on the master side.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string device = ptsname(master);
    {
        SimProcess sim({"--device", device, "--type", "16", "--version", "102"});
        ASSERT_EQ(sim.FirstLine(), device);
        WriteBytes(master, {0x00, 0xAA, 0x01});
        const Bytes reply = ReadBytes(master, 8);
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_EQ(reply[0], 16);
        EXPECT_EQ(reply[1], 102);
    }
    close(master);
}

TEST_F(FlowmeterSimProgram, BenchServesEachMeterOnItsOwnTerminal) {
    const std::vector<std::string> serials{"31313131", "32323232", "33333333"};
    std::vector<std::string> args;
    for (const std::string& serial : serials) {
        args.emplace_back("--meter");
        args.push_back("serial=" + serial + ",link=" + PathIn(serial) +
                       ",log=" + PathIn(serial + ".log") + ",images=" + PathIn(serial + ".img") +
                       (serial == "33333333" ? ",hangup-after=5" : ""));
    }
    SimProcess sim(args);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < serials.size(); ++i) paths.push_back(sim.FirstLine());
    for (std::size_t i = 0; i < serials.size(); ++i) {
        ASSERT_EQ(std::filesystem::read_symlink(PathIn(serials[i])).string(), paths[i]);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(paths[i], paths[j]);
    }

    // Both loads on the line at once; each meter takes its own table.
    std::vector<int> fds(paths.size());
    std::transform(paths.begin(), paths.end(), fds.begin(), OpenTerminal);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        ASSERT_GE(fds[i], 0);
        WriteBytes(fds[i], {0x00, 0xAA, 0x01});
        const Bytes reply = ReadBytes(fds[i], 8);
        ASSERT_EQ(reply.size(), 8u);
        EXPECT_EQ(reply[2], 0x31 + i) << serials[i];
        WriteBytes(fds[i], {0xAA, 0x09});
        ASSERT_EQ(ReadBytes(fds[i], 1), Bytes{0x55});
    }
    Bytes first = MakeTableFile();
    Bytes second = first;
    second[10] ^= 0xFF;  // the table's check code no longer fits
    WriteBytes(fds[0], first);
    WriteBytes(fds[1], second);
    WriteBytes(fds[2], first);
    EXPECT_EQ(ReadBytes(fds[0], 1), Bytes{0x30});
    EXPECT_EQ(ReadBytes(fds[1], 1), Bytes{0x3F});
    // The third hung up after 5 data bytes: its terminal and link are gone,
    // the others serve on.
    EXPECT_TRUE(ReadBytes(fds[2], 1).empty());
    const auto hungUp = [&] {
        return !std::filesystem::exists(std::filesystem::symlink_status(PathIn("33333333")));
    };
    for (int i = 0; i < 500 && !hungUp(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(hungUp());
    WriteBytes(fds[0], {0x00, 0xAA, 0x01});
    EXPECT_EQ(ReadBytes(fds[0], 8).size(), 8u);
    for (const int fd : fds) close(fd);

    EXPECT_EQ(sim.Terminate(), 0);
    std::ostringstream firstHex;
    for (const std::uint8_t b : first) firstHex << std::hex << (b >> 4) << (b & 0x0F);
    EXPECT_EQ(Slurp(PathIn("31313131.img")), "table-276 ok " + firstHex.str() + "\n");
    EXPECT_EQ(Slurp(PathIn("32323232.img")).rfind("table-276 bad ", 0), 0u);
    EXPECT_EQ(Slurp(PathIn("33333333.img")), "");
    EXPECT_NE(Slurp(PathIn("33333333.log")).find(" hung up\n"), std::string::npos);
    for (const std::string& serial : serials) {
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(PathIn(serial))));
    }
}

TEST_F(FlowmeterSimProgram, BenchEndsWhenItsLastMeterHasLeft) {
    SimProcess sim(
        {"--hangup-after", "0", "--meter", "serial=31313131", "--meter", "serial=32323232"});
    for (int i = 0; i < 2; ++i) {
        const int fd = OpenTerminal(sim.FirstLine());
        ASSERT_GE(fd, 0);
        WriteBytes(fd, {0xAA, 0x09});
        EXPECT_EQ(ReadBytes(fd, 1), Bytes{0x55});
        close(fd);
    }
    EXPECT_EQ(sim.WaitExit(), 0);
}

TEST_F(FlowmeterSimProgram, PacedLineTakesAsLongAsA9600BaudLineAndNoProcessor) {
    const std::string log = PathIn("sim.log");
    SimProcess sim({"--pace", "9600", "--log", log});
    const int fd = OpenTerminal(sim.FirstLine());
    ASSERT_GE(fd, 0);
    const auto started = std::chrono::steady_clock::now();
    WriteBytes(fd, {0x00, 0xAA, 0x01});
    EXPECT_EQ(ReadBytes(fd, 8), kIdentifyReply);
    // 3 bytes in and 8 out: 12.6 ms at least.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 12ms);
    WriteBytes(fd, {0xAA, 0x09});
    ASSERT_EQ(ReadBytes(fd, 1), Bytes{0x55});

    const auto cpuBefore = CpuTimeOf(sim.Pid());
    const auto sent = std::chrono::steady_clock::now();
    WriteBytes(fd, MakeTableFile());
    EXPECT_EQ(ReadBytes(fd, 1), Bytes{0x30});
    const auto took = std::chrono::steady_clock::now() - sent;
    // 277 bytes of 1.146 ms: never sooner; a busy machine may make it later.
    EXPECT_GE(took, 317ms);
    // The simulator sleeps while the line works: a small part of the time
    // on the processor (a loop that waited by spinning would take it all).
    EXPECT_LT(CpuTimeOf(sim.Pid()), cpuBefore + 100ms);
    close(fd);
    EXPECT_EQ(sim.Terminate(), 0);

    // The log gives each byte the moment it crossed the line: the table's
    // bytes 1.146 ms apart.
    const std::string text = Slurp(log);
    EXPECT_NE(text.find(" paced 9600 baud\n"), std::string::npos) << text;
    std::istringstream lines(text);
    std::string line;
    std::vector<double> inTimes;
    while (std::getline(lines, line)) {
        if (line.find(" in ") != std::string::npos) inTimes.push_back(std::stod(line));
    }
    ASSERT_EQ(inTimes.size(), 3u + 2u + 276u);
    EXPECT_NEAR(inTimes.back() - inTimes[5], 275 * 0.001145833, 1e-5);
}

TEST_F(FlowmeterSimProgram, RefusesUnknownOption) {
    SimProcess sim({"--no-such-option"});
    EXPECT_EQ(sim.WaitExit(), 2);
}

}  // namespace
}  // namespace varnok::sim
