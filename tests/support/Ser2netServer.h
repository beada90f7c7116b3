#pragma once
// ser2net serving one serial device on 127.0.0.1 with RFC 2217, started by
// the test with a configuration of its own and stopped by its process id.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/LoopbackSocket.h"

namespace varnok::test {

// The ser2net program, or "" when it is not installed.
inline std::string Ser2netProgram() {
    std::string dirs = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    dirs += ":/usr/sbin:/sbin";
    std::stringstream s(dirs);
    std::string dir;
    while (std::getline(s, dir, ':')) {
        std::string candidate = dir + "/ser2net";
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// Whether a socket listens on 127.0.0.1:port (the kernel's table of TCP
// sockets; state 0A is LISTEN).
inline bool ListensOnLoopback(std::uint16_t port) {
    char want[32];
    std::snprintf(want, sizeof want, "0100007F:%04X", port);
    std::ifstream in("/proc/net/tcp");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == want && state == "0A") return true;
    }
    return false;
}

class Ser2netServer {
public:
    // Serves device (9600 baud, 8 data bits, no parity, two stop bits, no
    // modem lines) at rfc2217://127.0.0.1:PORT on a free port; folder takes
    // the configuration, the process id file and the output. charDelay
    // keeps ser2net's default wait of two characters' time after the last
    // byte from the line before it passes what came on; without it every
    // byte goes on at once.
    Ser2netServer(const std::string& program, const std::string& device,
                  const std::filesystem::path& folder, bool charDelay = true) {
        port_ = ClosedLoopbackPort();
        std::filesystem::create_directories(folder);
        const std::string config = (folder / "ser2net.yaml").string();
        const std::string pidFile = (folder / "ser2net.pid").string();
        output_ = (folder / "ser2net.out").string();
        std::ofstream(config) << "connection: &meter\n"
                              << "  accepter: telnet(rfc2217),tcp,127.0.0.1," << port_ << "\n"
                              << "  connector: serialdev," << device << ",9600n82,local\n"
                              << "  options:\n"
                              << "    chardelay: " << (charDelay ? "true" : "false") << "\n";
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            const int out = open(output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
                close(out);
            }
            execl(program.c_str(), program.c_str(), "-n", "-c", config.c_str(), "-P",
                  pidFile.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!ListensOnLoopback(port_)) {
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("ser2net ended at once: " + Output());
            }
            if (std::chrono::steady_clock::now() > until) {
                Stop();
                throw std::runtime_error("ser2net does not listen: " + Output());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Ser2netServer() { Stop(); }
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    [[nodiscard]] std::string Address() const {
        return "rfc2217://127.0.0.1:" + std::to_string(port_);
    }

    [[nodiscard]] std::string Output() const {
        std::ifstream in(output_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
    std::string output_;
};

}  // namespace varnok::test
