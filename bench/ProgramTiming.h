#pragma once
// Times a program as the user runs it, from its start to its end, with its
// output thrown away, and prints timings against their target: what the
// companion's benchmarks share.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "LoadTiming.h"

namespace varnok::bench {

// The time in ms, and the program's exit status in status; -1 when it
// could not run or did not end by itself.
inline double TimeProgram(const std::vector<std::string>& args, int& status) {
    std::fflush(stdout);  // the child must not print it again
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen("/dev/null", "w", stderr);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int waited = 0;
    waitpid(pid, &waited, 0);
    if (!WIFEXITED(waited) || WEXITSTATUS(waited) == 127) return -1;
    status = WEXITSTATUS(waited);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// One line of timings: the median against its target, the fastest and the
// slowest.
inline void PrintTimings(const char* name, const std::vector<double>& ms, double target) {
    const double median = Median(ms);
    std::printf("%-30s median %8.2f ms  (target <= %g ms: %s)  min %.2f  max %.2f\n", name, median,
                target, median <= target ? "met" : "MISSED",
                *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()));
    std::fflush(stdout);
}

}  // namespace varnok::bench
