// Times the start of VarnokLoader as users start it against a yardstick
// window of the same toolkit and size that shows the same texts in the same
// fonts (empty_qt_window), launched in turn on one virtual display and timed
// from outside: from the launch to the window mapped and viewable on the
// screen, to its first paint (the second target), and the peak memory of
// the process (its largest resident set).
//
//   build/bench/startup_benchmark [launches [PROGRAM]]     (61 launches by default)
//       the Linux edition in four situations, each on a fresh Xvfb: openbox
//       with a session bus running (a desktop session); openbox with the
//       session bus started on demand (no session: libdbus asks
//       dbus-launch --autolaunch, which starts one bus for the display and
//       tells later programs where it is); no window manager with the same
//       bus; no window manager and no session bus reachable. The program is
//       the real VarnokLoader, started with no arguments and the user's
//       environment (XDG_RUNTIME_DIR set, no bus address, no platform
//       chosen). It scans the ports at its first activation, so the whole
//       benchmark runs in the serial sandbox (scripts/serial-sandbox.sh: a
//       private mount namespace whose /dev holds no serial device; it needs
//       root), which it enters by itself, and it refuses to run where a
//       serial device is visible. PROGRAM stands in for this build's
//       VarnokLoader, to compare another build.
//
//   startup_benchmark --windows PROGRAM.exe EMPTY.exe [launches]  (121 by default)
//       the Windows edition under wine on the display DISPLAY names (with
//       its window manager), against an empty Win32 window; run by
//       bench/win32/run_startup_benchmark.sh inside the wine sandbox.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetLinux = 1.05;
// The first paint against the yardstick's, which shows the same texts.
constexpr double kTargetLinuxPaint = 1.1;
constexpr double kTargetWine = 1.1;
constexpr double kTargetWineMemory = 1.2;
constexpr auto kWindowTimeLimit = std::chrono::seconds(20);
// Launches of each by default. On two cores the Linux launches of one
// program scatter over a few milliseconds, and the median of 61 holds to
// about 0.03 of the ratio from run to run; under wine they scatter from 45
// to 120 ms, and even the median of 121 moves by about 0.05.
constexpr int kLinuxLaunches = 61;
constexpr int kWineLaunches = 121;
constexpr auto kSettle = std::chrono::milliseconds(150);
// A window of the program's size; smaller windows of the program (a
// toolkit's or wine's helpers) are not what is timed.
constexpr int kLeastWidth = 200;
constexpr int kLeastHeight = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    if (n == 0) return 0;
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The benchmark's environment without what would lead a program to another
// display, bus or session, plus the given settings.
std::vector<std::string> CleanEnvironment(const std::vector<std::string>& settings) {
    static constexpr std::string_view kDropped[] = {
        "DISPLAY=",    "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS=",    "XDG_RUNTIME_DIR=",
        "QT_QPA_",     "QT_ACCESSIBILITY=",         "QT_LINUX_ACCESSIBILITY", "WAYLAND_DISPLAY=",
        "XDG_SESSION", "XDG_CURRENT_DESKTOP=",      "SERIAL_SANDBOX_INSIDE="};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool dropped = std::any_of(std::begin(kDropped), std::end(kDropped),
                                         [&](std::string_view d) { return entry.starts_with(d); });
        if (!dropped) env.emplace_back(entry);
    }
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// Starts a program with its output thrown away; keepFd stays open in it.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            int keepFd = -1) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    if (keepFd != STDOUT_FILENO) dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execvpe(args[0], args.data(), envp.data());
    _exit(127);
}

// Ends a program started by Spawn and returns its peak resident set in KiB.
// (What it started stays: a session bus started on demand serves the later
// launches, as it would on the user's display, and ends with the display.)
long Stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return usage.ru_maxrss;
}

// Reads the first line a starting program writes to a pipe.
std::optional<std::string> FirstLine(int fd) {
    std::string text;
    char buf[256];
    pollfd p{fd, POLLIN, 0};
    while (text.find('\n') == std::string::npos && poll(&p, 1, 10000) == 1) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
    }
    close(fd);
    if (text.empty()) return std::nullopt;
    return text.substr(0, text.find('\n'));
}

// A private X server: Xvfb with a black root window, so that a window that
// has not painted yet shows black.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-br", "-noreset", "-nolisten",
                     "tcp", "-screen", "0", "1024x768x24"},
                    CleanEnvironment({}), fds[1]);
        close(fds[1]);
        const auto line = FirstLine(fds[0]);
        if (!line) return false;
        name = ":" + *line;
        return true;
    }
    ~VirtualDisplay() {
        if (pid > 0) Stop(pid);
    }
};

// A session bus of the benchmark's own, as a desktop session has one.
struct SessionBus {
    pid_t pid = -1;
    std::string address;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = Spawn(
            {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
            CleanEnvironment({}), fds[1]);
        close(fds[1]);
        const auto line = FirstLine(fds[0]);
        if (!line) return false;
        address = *line;
        return true;
    }
    ~SessionBus() {
        if (pid > 0) Stop(pid);
    }
};

struct Launch {
    double mappedMs;
    double paintedMs;
    double peakMiB;
    double cpuMs;  // processor time of its threads up to the first paint
};

// The processor time a process's threads have run so far (the kernel's
// schedstat, in nanoseconds): it depends less than the wall time on what
// else the machine runs. Its children (a bus started on demand) are not in it.
double CpuMs(pid_t pid) {
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return 0;
    double ns = 0;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        if (FILE* f = std::fopen((tasks + "/" + e->d_name + "/schedstat").c_str(), "r")) {
            unsigned long long run = 0;
            if (std::fscanf(f, "%llu", &run) == 1) ns += static_cast<double>(run);
            std::fclose(f);
        }
    }
    closedir(dir);
    return ns / 1e6;
}

class StartupTimer {
public:
    StartupTimer(xcb_connection_t* c, std::vector<std::string> env) : c_(c), env_(std::move(env)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        pidAtom_ = Atom("_NET_WM_PID");
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    std::optional<Launch> Time(const std::vector<std::string>& argv) {
        // The previous program's end (its process, its windows, its bus
        // names) is over before the next starts; otherwise a launch that
        // follows the larger program pays for its end.
        std::this_thread::sleep_for(kSettle);
        Drain();
        const auto started = Clock::now();
        const pid_t pid = Spawn(argv, env_);
        std::optional<Launch> result;
        double mappedMs = 0;
        double paintedMs = 0;
        double cpuMs = 0;
        bool painted = false;
        const auto window = WaitForMap(started, pid);
        if (window) {
            mappedMs = Ms(Clock::now() - started);
            painted = WaitForPaint(*window, started);
            paintedMs = Ms(Clock::now() - started);
            cpuMs = CpuMs(pid);
        }
        const long peakKiB = Stop(pid);
        if (!window)
            std::fprintf(stderr, "%s: no window mapped\n", argv.back().c_str());
        else if (!painted)
            std::fprintf(stderr, "%s: window %#x mapped, never painted\n", argv.back().c_str(),
                         *window);
        if (window) WaitForGone();
        if (painted)
            result = Launch{mappedMs, paintedMs, static_cast<double>(peakKiB) / 1024.0, cpuMs};
        return result;
    }

private:
    void Drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) free(e);
    }

    // The next event within the time limit, or nullptr.
    xcb_generic_event_t* NextEvent(Clock::time_point started) {
        for (;;) {
            if (xcb_generic_event_t* e = xcb_poll_for_event(c_)) return e;
            const auto left = started + kWindowTimeLimit - Clock::now();
            if (left <= Clock::duration::zero() || xcb_connection_has_error(c_)) return nullptr;
            pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
            poll(&p, 1,
                 static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        }
    }

    xcb_atom_t Atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        free(reply);
        return atom;
    }

    bool HasPid(xcb_window_t window, pid_t pid) {
        auto* reply = xcb_get_property_reply(
            c_, xcb_get_property(c_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        bool match = false;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4) {
            uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(reply), sizeof value);
            match = value == static_cast<uint32_t>(pid);
        }
        free(reply);
        return match;
    }

    // The launched program's window of the program's size, or a window
    // manager's frame holding it (the program's window is then a child).
    bool IsProgramWindow(xcb_window_t window, pid_t pid) {
        auto* g = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        const bool sized = g && g->width >= kLeastWidth && g->height >= kLeastHeight;
        free(g);
        if (!sized) return false;
        if (HasPid(window, pid)) return true;
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        bool found = false;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i)
                found = HasPid(children[i], pid);
        }
        free(tree);
        return found;
    }

    // The program's window mapped as a window of the root: its own window,
    // or with a window manager the frame around it, which the manager maps
    // once the program's window is in it, so that both are viewable from
    // then on.
    std::optional<xcb_window_t> WaitForMap(Clock::time_point started, pid_t pid) {
        while (xcb_generic_event_t* e = NextEvent(started)) {
            const bool map = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
            free(e);
            if (map && IsProgramWindow(window, pid)) {
                mapped_ = window;
                return window;
            }
        }
        return std::nullopt;
    }

    // A point low in the middle of the window (the status line's or the
    // empty window's background, under any text) turns from the black
    // behind it to what the program paints.
    bool WaitForPaint(xcb_window_t window, Clock::time_point started) {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry) return false;
        const auto x = static_cast<int16_t>(geometry->width / 2);
        const auto y = static_cast<int16_t>(geometry->height - 12);
        free(geometry);
        while (Clock::now() - started < kWindowTimeLimit) {
            // (No image while the window is not viewable: a window manager
            // may unmap a frame for a moment.)
            auto* image = xcb_get_image_reply(
                c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u), nullptr);
            if (!image) {
                usleep(200);
                continue;
            }
            uint32_t pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(image),
                        std::min<std::size_t>(sizeof pixel, static_cast<std::size_t>(
                                                                xcb_get_image_data_length(image))));
            free(image);
            if ((pixel & 0xFFFFFF) != 0) return true;
            usleep(200);
        }
        return false;
    }

    // The timed window is gone from the screen before the next launch.
    void WaitForGone() {
        const auto started = Clock::now();
        while (xcb_generic_event_t* e = NextEvent(started)) {
            const int type = e->response_type & 0x7F;
            xcb_window_t window = XCB_NONE;
            if (type == XCB_UNMAP_NOTIFY)
                window = reinterpret_cast<xcb_unmap_notify_event_t*>(e)->window;
            else if (type == XCB_DESTROY_NOTIFY)
                window = reinterpret_cast<xcb_destroy_notify_event_t*>(e)->window;
            free(e);
            if (window != XCB_NONE && window == mapped_) break;
        }
    }

    xcb_connection_t* c_;
    std::vector<std::string> env_;
    xcb_window_t root_;
    xcb_atom_t pidAtom_;
    xcb_window_t mapped_ = XCB_NONE;
};

struct Series {
    std::vector<Launch> empty;
    std::vector<Launch> program;
};

// One launch of each first, for the file cache and whatever the first start
// sets up (a bus started on demand); then turn about, each going first in
// every other round. A round in which a window did not appear in time (under
// wine, about one launch in a few hundred) is left out, and told of on
// stderr; more than a tenth of them left out ends the run.
std::optional<Series> RunAlternated(StartupTimer& timer, const std::vector<std::string>& empty,
                                    const std::vector<std::string>& program, int launches) {
    if (!timer.Time(empty) || !timer.Time(program)) return std::nullopt;
    Series s;
    int leftOut = 0;
    for (int i = 0; i < launches; ++i) {
        const bool emptyFirst = i % 2 == 0;
        const auto first = timer.Time(emptyFirst ? empty : program);
        const auto second = timer.Time(emptyFirst ? program : empty);
        if (!first || !second) {
            std::fprintf(stderr, "round %d left out\n", i + 1);
            if (++leftOut * 10 > launches) return std::nullopt;
            continue;
        }
        s.empty.push_back(emptyFirst ? *first : *second);
        s.program.push_back(emptyFirst ? *second : *first);
    }
    return s;
}

struct Medians {
    double mapped;
    double painted;
    double peak;
    double cpu;
};

Medians MediansOf(const std::vector<Launch>& runs) {
    std::vector<double> mapped, painted, peak, cpu;
    for (const Launch& l : runs) {
        mapped.push_back(l.mappedMs);
        painted.push_back(l.paintedMs);
        peak.push_back(l.peakMiB);
        cpu.push_back(l.cpuMs);
    }
    return {Median(mapped), Median(painted), Median(peak), Median(cpu)};
}

const char* Verdict(double ratio, double target) { return ratio <= target ? "met" : "MISSED"; }

void PrintRow(const char* name, const Medians& m) {
    std::printf("  %-20s mapped %6.1f ms  painted %6.1f ms  peak %5.1f MiB\n", name, m.mapped,
                m.painted, m.peak);
}

// With the processor time up to the first paint (Linux).
void PrintRowWithCpu(const char* name, const Medians& m) {
    std::printf("  %-20s mapped %6.1f ms  painted %6.1f ms  CPU %5.1f ms  peak %5.1f MiB\n", name,
                m.mapped, m.painted, m.cpu, m.peak);
}

void PrintLoad(const char* when) {
    double load[3] = {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average %s: %.2f %.2f %.2f (%ld cores)\n", when, load[0], load[1],
                    load[2], sysconf(_SC_NPROCESSORS_ONLN));
}

enum class Bus { Running, OnDemand, Unreachable };

struct Situation {
    const char* name;
    bool windowManager;
    Bus bus;
};

constexpr Situation kSituations[] = {
    {"openbox, session bus running", true, Bus::Running},
    {"openbox, session bus started on demand", true, Bus::OnDemand},
    {"no window manager, bus started on demand", false, Bus::OnDemand},
    {"no window manager, no session bus", false, Bus::Unreachable},
};

// Whether a window manager puts a frame around a new window: a window of
// the benchmark's own is mapped, reparented within the limit, and removed.
bool ManagesWindows(xcb_connection_t* c) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 300, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_map_window(c, probe);
    xcb_flush(c);
    bool reparented = false;
    const auto limit = Clock::now() + std::chrono::seconds(2);
    while (!reparented && Clock::now() < limit) {
        if (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            reparented = (e->response_type & 0x7F) == XCB_REPARENT_NOTIFY &&
                         reinterpret_cast<xcb_reparent_notify_event_t*>(e)->window == probe;
            free(e);
            continue;
        }
        pollfd p{xcb_get_file_descriptor(c), POLLIN, 0};
        poll(&p, 1, 10);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    return reparented;
}

// Starts openbox on the display and waits until it manages new windows
// (it announces itself before it takes them).
pid_t StartWindowManager(xcb_connection_t* c, const std::vector<std::string>& env) {
    const pid_t pid = Spawn({"openbox"}, env);
    for (int i = 0; i < 10; ++i) {
        if (!ManagesWindows(c)) continue;
        // What its autostart starts runs in its first moments.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        return pid;
    }
    Stop(pid);
    return -1;
}

// What libdbus does when it has no session bus address: dbus-launch
// --autolaunch with the machine's ID.
bool StartBusOnDemand(const std::vector<std::string>& env) {
    std::string id;
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (FILE* f = std::fopen(path, "r")) {
            char buf[64] = {};
            if (std::fgets(buf, sizeof buf, f)) id = buf;
            std::fclose(f);
        }
        id.erase(id.find_last_not_of("\n") + 1);
        if (!id.empty()) break;
    }
    if (id.empty()) return false;
    const pid_t pid =
        Spawn({"dbus-launch", "--autolaunch", id, "--binary-syntax", "--close-stderr"}, env);
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One situation of the Linux edition on a fresh display; prints its lines.
bool RunLinuxSituation(const Situation& s, int launches, const std::string& program) {
    VirtualDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "Xvfb did not start (is it installed?)\n");
        return false;
    }
    char runtimeDir[] = "/tmp/startup-benchmark-XXXXXX";
    if (!mkdtemp(runtimeDir)) return false;
    const std::string runtime = runtimeDir;
    std::vector<std::string> settings{"DISPLAY=" + display.name, "XDG_RUNTIME_DIR=" + runtime};
    SessionBus bus;
    if (s.bus == Bus::Running) {
        if (!bus.Start()) {
            std::fprintf(stderr, "dbus-daemon did not start (is dbus installed?)\n");
            return false;
        }
        settings.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus.address);
    } else if (s.bus == Bus::Unreachable) {
        settings.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + runtime + "/no-bus");
    }
    // Bus::OnDemand: no address and no bus in the runtime folder, so libdbus
    // autolaunches: it asks dbus-launch (package dbus-x11), which finds the
    // bus of the display or starts one, at every start of a program. The
    // display's first program starts it; here that is done before the
    // timing. That bus ends with the display.
    const std::vector<std::string> env = CleanEnvironment(settings);
    if (s.bus == Bus::OnDemand && !StartBusOnDemand(env)) {
        std::fprintf(stderr, "dbus-launch --autolaunch failed (is dbus-x11 installed?)\n");
        return false;
    }

    xcb_connection_t* c = xcb_connect(display.name.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to %s\n", display.name.c_str());
        return false;
    }
    pid_t windowManager = -1;
    if (s.windowManager && (windowManager = StartWindowManager(c, env)) < 0) {
        std::fprintf(stderr, "openbox did not start (is it installed?)\n");
        xcb_disconnect(c);
        return false;
    }
    StartupTimer timer(c, env);
    const auto series = RunAlternated(timer, {EMPTY_QT_WINDOW}, {program}, launches);
    if (windowManager > 0) Stop(windowManager);
    xcb_disconnect(c);
    rmdir(runtimeDir);
    if (!series) {
        std::fprintf(
            stderr,
            "%s: in more than a tenth of the rounds a window did not appear within %lld s\n",
            s.name, static_cast<long long>(kWindowTimeLimit.count()));
        return false;
    }
    const Medians empty = MediansOf(series->empty);
    const Medians loader = MediansOf(series->program);
    const double ratio = loader.mapped / empty.mapped;
    const double paintRatio = loader.painted / empty.painted;
    std::printf("%s\n", s.name);
    PrintRowWithCpu("Qt window, its texts", empty);
    PrintRowWithCpu("VarnokLoader", loader);
    std::printf("  ratio, mapped: %.2f (target <= %.2f: %s); painted: %.2f (target <= %.2f: %s)\n",
                ratio, kTargetLinux, Verdict(ratio, kTargetLinux), paintRatio, kTargetLinuxPaint,
                Verdict(paintRatio, kTargetLinuxPaint));
    std::fflush(stdout);
    return true;
}

// Whether this process's /dev shows a serial device: a terminal other than
// /dev/tty itself (ttyS*, ttyUSB*, ttyACM*, ...) or the serial folder.
bool SerialDeviceVisible() {
    DIR* dev = opendir("/dev");
    if (!dev) return true;
    bool seen = false;
    while (const dirent* e = readdir(dev)) {
        const std::string_view name(e->d_name);
        if ((name.starts_with("tty") && name != "tty") || name == "serial") seen = true;
    }
    closedir(dev);
    return seen;
}

// The Linux edition runs in the serial sandbox, which it enters by running
// itself again through scripts/serial-sandbox.sh (exit status 77 where no
// mount namespace can be had).
int EnterSerialSandbox(int argc, char** argv) {
    char self[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    std::vector<char*> args{const_cast<char*>(SERIAL_SANDBOX), const_cast<char*>("--"), self};
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    std::fflush(stdout);
    execv(SERIAL_SANDBOX, args.data());
    std::fprintf(stderr, "cannot run %s: %s\n", SERIAL_SANDBOX, std::strerror(errno));
    return 1;
}

int RunLinux(int launches, const std::string& program) {
    if (SerialDeviceVisible()) {
        std::fprintf(stderr, "a serial device is visible in /dev: VarnokLoader would scan it\n");
        return 1;
    }
    std::printf("Linux edition, %d launches each in turn on Xvfb, medians from launch\n", launches);
    PrintLoad("before");
    for (const Situation& s : kSituations)
        if (!RunLinuxSituation(s, launches, program)) return 1;
    PrintLoad("after");
    return 0;
}

// The Windows edition under wine, on the caller's display and wine server.
int RunWindows(const std::string& programExe, const std::string& emptyExe, int launches) {
    const char* display = std::getenv("DISPLAY");
    if (!display) {
        std::fprintf(stderr, "--windows: DISPLAY is not set\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(display, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to %s\n", display);
        return 1;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    StartupTimer timer(c, env);
    std::printf("Windows edition under wine, %d launches each in turn, medians from launch\n",
                launches);
    PrintLoad("before");
    const auto series = RunAlternated(timer, {"wine", emptyExe}, {"wine", programExe}, launches);
    xcb_disconnect(c);
    if (!series) {
        std::fprintf(stderr,
                     "in more than a tenth of the rounds a window did not appear within %lld s\n",
                     static_cast<long long>(kWindowTimeLimit.count()));
        return 1;
    }
    const Medians empty = MediansOf(series->empty);
    const Medians loader = MediansOf(series->program);
    const double ratio = loader.mapped / empty.mapped;
    const double memory = loader.peak / empty.peak;
    PrintRow("empty Win32 window", empty);
    PrintRow("VarnokLoader.exe", loader);
    std::printf(
        "  ratio, mapped: %.2f (target <= %.2f: %s); peak memory: %.2f (target <= %.2f: %s)\n",
        ratio, kTargetWine, Verdict(ratio, kTargetWine), memory, kTargetWineMemory,
        Verdict(memory, kTargetWineMemory));
    PrintLoad("after");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    if (argc > 1 && std::strcmp(argv[1], "--windows") == 0) {
        if (argc < 4) {
            std::fprintf(stderr,
                         "usage: startup_benchmark --windows PROGRAM.exe EMPTY.exe [launches]\n");
            return 2;
        }
        const int launches = argc > 4 ? std::max(1, std::atoi(argv[4])) : kWineLaunches;
        return RunWindows(argv[2], argv[3], launches);
    }
    const char* inside = std::getenv("SERIAL_SANDBOX_INSIDE");
    if (!inside || std::strcmp(inside, "1") != 0) return EnterSerialSandbox(argc, argv);
    const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : kLinuxLaunches;
    return RunLinux(launches, argc > 2 ? argv[2] : VARNOK_LOADER);
}
