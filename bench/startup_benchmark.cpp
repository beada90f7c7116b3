// Times the start of VarnokLoader's window against an empty Qt window of
// the same size, both on one private Xvfb display with a private session
// bus (as on a desktop, where Qt finds one): from the launch of the
// program to its window on the screen (mapped) and to its first paint. The
// window is VarnokLoaderDemo's, the same window as VarnokLoader's, led to a
// terminal that does not exist, so no serial port is touched.
//
//   build/bench/startup_benchmark [launches [WINDOW_PROGRAM]]
//
// WINDOW_PROGRAM stands in for this build's VarnokLoaderDemo, to compare
// another build's window (it gets a terminal path as its one argument).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kTargetRatio = 1.2;
constexpr auto kWindowTimeLimit = std::chrono::seconds(20);

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int keepFd) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    // Quiet: only the benchmark's own lines are printed. (keepFd is
    // inherited as it is.)
    (void)keepFd;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void Stop(pid_t pid) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// A private X server: Xvfb with a black root window, so that a window that
// has not painted yet shows black.
struct VirtualDisplay {
    pid_t pid = -1;
    std::string name;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = Spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-br", "-nolisten", "tcp",
                     "-screen", "0", "1024x768x24"},
                    {}, fds[1]);
        close(fds[1]);
        char buf[16] = {};
        pollfd p{fds[0], POLLIN, 0};
        const bool ready = poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0;
        close(fds[0]);
        if (!ready) return false;
        name = ":" + std::to_string(std::atoi(buf));
        return true;
    }
    ~VirtualDisplay() {
        if (pid > 0) Stop(pid);
    }
};

// A private session bus, for Qt's accessibility bridge to find.
struct SessionBus {
    pid_t pid = -1;
    std::string address;

    bool Start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = Spawn(
            {"dbus-daemon", "--session", "--nofork", "--print-address=" + std::to_string(fds[1])},
            {}, fds[1]);
        close(fds[1]);
        char buf[512] = {};
        pollfd p{fds[0], POLLIN, 0};
        const bool ready = poll(&p, 1, 10000) == 1 && read(fds[0], buf, sizeof buf - 1) > 0;
        close(fds[0]);
        if (!ready) return false;
        address = buf;
        address.erase(address.find_last_not_of("\n") + 1);
        return true;
    }
    ~SessionBus() {
        if (pid > 0) Stop(pid);
    }
};

struct Launch {
    double mappedMs;
    double paintedMs;
};

class StartupTimer {
public:
    StartupTimer(xcb_connection_t* c, std::string display, std::string bus, std::string runtimeDir)
        : c_(c),
          display_(std::move(display)),
          bus_(std::move(bus)),
          runtimeDir_(std::move(runtimeDir)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(c_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c_);
    }

    std::optional<Launch> Time(const std::vector<std::string>& argv) {
        Drain();
        const auto started = Clock::now();
        const pid_t pid =
            Spawn(argv,
                  {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=" + bus_,
                   "XDG_RUNTIME_DIR=" + runtimeDir_},
                  -1);
        std::optional<Launch> result;
        if (const auto window = WaitForMap(started)) {
            const auto mapped = Clock::now();
            if (WaitForPaint(*window, started))
                result = Launch{Ms(mapped - started), Ms(Clock::now() - started)};
        }
        Stop(pid);
        WaitForUnmap();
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

    std::optional<xcb_window_t> WaitForMap(Clock::time_point started) {
        while (xcb_generic_event_t* e = NextEvent(started)) {
            const bool map = (e->response_type & 0x7F) == XCB_MAP_NOTIFY;
            const xcb_window_t window = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
            free(e);
            if (map) return window;
        }
        return std::nullopt;
    }

    // The middle of the window turns from the black behind it to what the
    // program paints.
    bool WaitForPaint(xcb_window_t window, Clock::time_point started) {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        if (!geometry) return false;
        const int16_t x = static_cast<int16_t>(geometry->width / 2);
        const int16_t y = static_cast<int16_t>(geometry->height / 2);
        free(geometry);
        while (Clock::now() - started < kWindowTimeLimit) {
            auto* image = xcb_get_image_reply(
                c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, 1, 1, ~0u), nullptr);
            if (!image) return false;
            uint32_t pixel = 0;
            std::memcpy(&pixel, xcb_get_image_data(image),
                        std::min<std::size_t>(sizeof pixel, xcb_get_image_data_length(image)));
            free(image);
            if ((pixel & 0xFFFFFF) != 0) return true;
            usleep(200);
        }
        return false;
    }

    void WaitForUnmap() {
        const auto started = Clock::now();
        while (xcb_generic_event_t* e = NextEvent(started)) {
            const int type = e->response_type & 0x7F;
            free(e);
            if (type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) break;
        }
    }

    xcb_connection_t* c_;
    std::string display_;
    std::string bus_;
    std::string runtimeDir_;
    xcb_window_t root_;
};

}  // namespace

int main(int argc, char** argv) {
    const int launches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    VirtualDisplay display;
    if (!display.Start()) {
        std::fprintf(stderr, "Xvfb did not start (is it installed?)\n");
        return 1;
    }
    SessionBus bus;
    if (!bus.Start()) {
        std::fprintf(stderr, "dbus-daemon did not start (is dbus installed?)\n");
        return 1;
    }
    xcb_connection_t* c = xcb_connect(display.name.c_str(), nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "cannot connect to %s\n", display.name.c_str());
        return 1;
    }
    char runtimeDir[] = "/tmp/startup-benchmark-XXXXXX";
    if (!mkdtemp(runtimeDir)) return 1;
    StartupTimer timer(c, display.name, bus.address, runtimeDir);

    const std::vector<std::string> empty{EMPTY_QT_WINDOW};
    const std::string program = argc > 2 ? argv[2] : LOADER_WINDOW;
    const std::vector<std::string> loader{program, std::string(runtimeDir) + "/no-meter"};
    // One launch of each first, for the file cache; then turn about.
    bool ok = timer.Time(empty) && timer.Time(loader);
    std::vector<Launch> emptyRuns, loaderRuns;
    for (int i = 0; ok && i < launches; ++i) {
        const auto e = timer.Time(empty);
        const auto l = timer.Time(loader);
        ok = e && l;
        if (ok) {
            emptyRuns.push_back(*e);
            loaderRuns.push_back(*l);
        }
    }
    xcb_disconnect(c);
    rmdir(runtimeDir);
    if (!ok) {
        std::fprintf(stderr, "a window did not appear within %lld s\n",
                     static_cast<long long>(kWindowTimeLimit.count()));
        return 1;
    }

    auto medians = [](const std::vector<Launch>& runs) {
        std::vector<double> mapped, painted;
        for (const Launch& l : runs) {
            mapped.push_back(l.mappedMs);
            painted.push_back(l.paintedMs);
        }
        return std::pair{Median(mapped), Median(painted)};
    };
    const auto [emptyMapped, emptyPainted] = medians(emptyRuns);
    const auto [loaderMapped, loaderPainted] = medians(loaderRuns);
    const double ratio = loaderPainted / emptyPainted;
    std::printf("%d launches each on Xvfb, median time from launch\n", launches);
    std::printf("%-22s mapped %6.1f ms  painted %6.1f ms\n", "empty Qt window", emptyMapped,
                emptyPainted);
    std::printf("%-22s mapped %6.1f ms  painted %6.1f ms\n", "VarnokLoader window", loaderMapped,
                loaderPainted);
    std::printf("ratio to the empty window, painted: %.2f (target <= %.1f: %s)\n", ratio,
                kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
    return 0;
}
