#pragma once
#include <poll.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sim/FlowMeter.h"
#include "sim/LinePace.h"

namespace varnok::sim {

// Serves one FlowMeter on a terminal: a new pseudo-terminal whose slave side
// the program opens, or a real serial device. It never blocks: ServeLines
// waits for all the lines of a bench at once and gives each a turn when its
// terminal has something or its next moment has come.
//
// Pseudo-terminal: the slave is opened once at start to make it raw (9600
// 8N2, no echo, no translation) and closed again; the settings stay with the
// terminal. The simulator keeps only the master open, so when the program
// closes the slave the master reports a hang-up (POLLHUP, reads fail with
// EIO) until the slave is opened again. That is how the meter learns that the
// port was closed (FlowMeter::LineReset). While the slave is closed the
// server looks again every 10 ms.
//
// Paced (Options::paceBaud), a byte from the program reaches the meter only
// when a line of that speed would have carried it, and the meter's answers
// leave byte by byte at that speed; the times in the log are those moments.
class LineServer {
public:
    struct Options {
        std::string device;      // empty: new pseudo-terminal
        std::string link;        // symlink to create; empty: none
        std::string logPath;     // empty: no log
        std::string imagesPath;  // a line per image received, with its bytes; empty: none
        bool once = false;
        unsigned finalDelayMs = 0;  // the answer after the data waits this long
        unsigned paceBaud = 0;      // 0: no pacing
    };

    LineServer(FlowMeter& meter, Options options);
    ~LineServer();  // closes the terminal and removes the link
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Creates the terminal (or opens the device), the link and the logs.
    // Throws std::runtime_error on failure.
    void Open();
    // The path the program should open: the slave of the pseudo-terminal or
    // the device.
    const std::string& Path() const { return path_; }

    // The line has ended: the meter hung up, or (once) the first image has
    // been answered and the port closed.
    bool Done() const { return done_; }
    // What to wait for before the next turn (fd -1: nothing, only time).
    pollfd WaitFor(std::uint64_t nowNs);
    // The latest moment of the next turn when nothing happens on the terminal.
    std::optional<std::uint64_t> WakeAt() const;
    // One turn: revents for the descriptor WaitFor gave (0 when the wait ended
    // for another reason). Returns false on a failure of the terminal itself.
    bool Turn(short revents, std::uint64_t nowNs);

private:
    void OpenPty();
    void OpenDevice();
    void MakeLink();
    void RemoveLink();
    void CloseTerminal();
    void Feed(const std::uint8_t* data, std::size_t len, std::uint64_t nowNs);
    void LineClosed();
    // Writes what is due on the line; false when the terminal took not all.
    bool SendDue(std::uint64_t nowNs);
    // Writes a burst of flood bytes, as many as the terminal takes.
    void Flood();
    void FlushLog();
    void LogLine(const std::string& text);
    void HangUp();
    double Seconds() const;

    FlowMeter& meter_;
    Options options_;
    LinePace pace_;
    int fd_ = -1;
    bool isPty_ = false;
    bool slaveOpen_ = false;
    bool linkMade_ = false;
    bool floodLogged_ = false;
    bool polled_ = false;    // the last WaitFor asked about the terminal
    bool waitRoom_ = false;  // the terminal was full: wait until it takes more
    bool done_ = false;
    bool resting_ = false;  // nobody on the line: not waited on until recheckAtNs_
    std::uint64_t recheckAtNs_ = 0;
    std::optional<std::uint64_t> hangUpAtNs_;
    std::optional<std::uint64_t> onceDeadlineNs_;
    std::string path_;
    std::FILE* log_ = nullptr;
    std::FILE* images_ = nullptr;
    std::size_t loggedEntries_ = 0;
    std::size_t loggedImages_ = 0;
    std::uint64_t startNs_ = 0;
};

// The clock the lines are served on (steady, nanoseconds).
std::uint64_t LineClockNs();

// Serves every line until stop becomes non-zero or every line is done.
// Returns the exit status: 0, or 1 when a terminal failed.
int ServeLines(const std::vector<LineServer*>& lines, const volatile std::sig_atomic_t& stop);

}  // namespace varnok::sim
