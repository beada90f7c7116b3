#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <string>

#include "sim/FlowMeter.h"

namespace varnok::sim {

// Serves one FlowMeter on a terminal: a new pseudo-terminal whose slave side
// the program opens, or a real serial device.
//
// Pseudo-terminal: the slave is opened once at start to make it raw (9600
// 8N2, no echo, no translation) and closed again; the settings stay with the
// terminal. The simulator keeps only the master open, so when the program
// closes the slave the master reports a hang-up (POLLHUP, reads fail with
// EIO) until the slave is opened again. That is how the meter learns that the
// port was closed (FlowMeter::LineReset). While the slave is closed the
// server polls every 10 ms.
class LineServer {
public:
    struct Options {
        std::string device;   // empty: new pseudo-terminal
        std::string link;     // symlink to create; empty: none
        std::string logPath;  // empty: no log
        bool once = false;
        unsigned finalDelayMs = 0;  // the answer after the data waits this long
    };

    LineServer(FlowMeter& meter, Options options);
    ~LineServer();  // closes the terminal and removes the link
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Creates the terminal (or opens the device) and the link. Throws
    // std::runtime_error on failure.
    void Open();
    // The path the program should open: the slave of the pseudo-terminal or
    // the device.
    const std::string& Path() const { return path_; }

    // Serves until stop becomes non-zero, the meter hangs up, or (once) the
    // first image has been answered. Returns the exit status.
    int Run(const volatile std::sig_atomic_t& stop);

private:
    void OpenPty();
    void OpenDevice();
    void MakeLink();
    void RemoveLink();
    void CloseTerminal();
    void Feed(const std::uint8_t* data, std::size_t len);
    void LineClosed();
    // Writes a burst of flood bytes, as many as the terminal takes.
    void Flood();
    void WriteAll(const std::uint8_t* data, std::size_t len);
    void FlushLog();
    double Seconds() const;

    FlowMeter& meter_;
    Options options_;
    int fd_ = -1;
    bool isPty_ = false;
    bool slaveOpen_ = false;
    bool linkMade_ = false;
    bool floodLogged_ = false;
    std::string path_;
    std::FILE* log_ = nullptr;
    std::size_t loggedEntries_ = 0;
    std::size_t loggedImages_ = 0;
    std::uint64_t startUs_ = 0;
};

}  // namespace varnok::sim
