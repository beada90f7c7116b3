#pragma once
// Inside a guest of the real-driver tests (tests/vm/vm_run.py): the device
// under test and the far end of its line, which runs on the host and is told
// what to do through request files in a shared folder.
#include <string>
#include <vector>

namespace varnok::vm {

// The environment the harness gives every test program in the guest.
struct Guest {
    std::string dut;      // the device under test, e.g. /dev/ttyUSB0
    std::string driver;   // uart, ftdi or acm
    std::string console;  // the guest's console terminal, e.g. ttyS0
    std::string ctl;      // the request folder
    bool lineSeen;        // the far end sees the guest's line settings
};

// Empty dut when the program does not run in such a guest.
const Guest& ThisGuest();

// Asks the far end (see far_end.py for the requests) and returns its answer
// after "ok "; an "error" answer, or none within 20 s, throws
// std::runtime_error.
std::string AskFarEnd(const std::string& request);

// The simulated meter's log on the host (a line per byte and per image).
std::string MeterLog();

// The port number (1 to 16) whose device name is path's, 0 for none.
int PortNumberOf(const std::string& path);

}  // namespace varnok::vm
