/*
 * Exchanges requests and answers with the far end through numbered files in a shared folder. A
 * request is written under a temporary name, renamed to req-N, and answered in ack-N, which is
 * polled for until a deadline. The folder comes from the environment, as does the rest of the
 * guest's description. The request counter is a plain static without a lock, so requests are made
 * one at a time.
 */
#include "FarEnd.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "linux/serial/PortNames.h"

namespace varnok::vm {

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    // An unset variable becomes an empty string; a std::string must not be built from null.
    return v != nullptr ? v : "";
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

const Guest& ThisGuest() {
    static const Guest guest{Env("VM_DUT"), Env("VM_DRIVER"), Env("VM_CONSOLE"), Env("VM_CTL"),
                             Env("VM_LINE_SEEN") == "1"};
    return guest;
}

std::string AskFarEnd(const std::string& request) {
    const std::string base = ThisGuest().ctl + "/";
    // Requests are numbered through the whole run, over every program.
    static int next = [&] {
        // With req-1 to req-3 left by earlier programs, this one starts at 4.
        int n = 1;
        struct stat st {};
        while (stat((base + "req-" + std::to_string(n)).c_str(), &st) == 0) ++n;
        return n;
    }();
    const std::string n = std::to_string(next++);
    {
        std::ofstream out(base + "req-" + n + ".tmp");
        out << request << "\n";
    }
    // The stream is closed by now, so the far end never finds a half-written file under the final
    // name.
    if (std::rename((base + "req-" + n + ".tmp").c_str(), (base + "req-" + n).c_str()) != 0) {
        throw std::runtime_error("cannot write the request " + request);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const std::string ack = base + "ack-" + n;
    struct stat st {};
    while (stat(ack.c_str(), &st) != 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the far end did not answer " + request);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::string answer = ReadAll(ack);
    while (!answer.empty() && answer.back() == '\n') answer.pop_back();
    // The blank belongs to the prefix: "ok 12" returns "12", while a bare "ok" throws.
    if (answer.rfind("ok ", 0) != 0) {
        throw std::runtime_error("far end: " + request + ": " + answer);
    }
    return answer.substr(3);
}

std::string MeterLog() { return ReadAll(ThisGuest().ctl + "/../meter.log"); }

int PortNumberOf(const std::string& path) {
    for (int portNo = kFirstPortNo; portNo <= kLastPortNo; ++portNo) {
        if (posix::PortDeviceName(portNo) == path) return portNo;
    }
    return 0;
}

}  // namespace varnok::vm
