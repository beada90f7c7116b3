#pragma once
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok::test {

// A running flowmeter-sim: started with the given options, it prints the
// path of its pseudo-terminal first; stopped when this object goes.
class SimProcess {
public:
    SimProcess(const std::string& program, const std::vector<std::string>& options) {
        // Its output goes to a file, so that nothing it prints later can
        // block it or kill it with a broken pipe.
        char name[] = "/tmp/flowmeter-sim-out-XXXXXX";
        const int out = mkstemp(name);
        if (out < 0) throw std::runtime_error("mkstemp failed");
        outPath_ = name;
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(out, STDOUT_FILENO);
            close(out);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(program.c_str()));
            for (const auto& o : options) argv.push_back(const_cast<char*>(o.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(out);
        for (int i = 0; i < 500 && path_.empty(); ++i) {  // up to 5 s
            std::ifstream in(outPath_);
            std::string line;
            if (std::getline(in, line) && !in.eof())
                path_ = line;
            else
                usleep(10000);
        }
        if (path_.empty()) {
            Stop();
            throw std::runtime_error("flowmeter-sim printed no terminal path");
        }
    }
    ~SimProcess() { Stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return path_; }

    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
        unlink(outPath_.c_str());
    }

    // After Stop: the simulator ended by itself or on the signal with status
    // 0 (a crash, or a sanitizer's report in a checked build, is not).
    bool EndedCleanly() const {
        return pid_ < 0 && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
    }
    int WaitStatus() const { return status_; }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string path_;
    std::string outPath_;
};

}  // namespace varnok::test
