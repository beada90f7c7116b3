#pragma once
#include <termios.h>

namespace varnok::posix {

// What must be undone for each port the program holds, even when it is
// stopped by a signal: our lock file, and the port's settings as found.

// Notes our claim on a port as soon as its lock file is ours (lockPath may
// be empty when none was written). Returns the claim's number for the calls
// below; -1 when too many are held (then nothing is noted).
int RememberClaim(const char* lockPath);

// The port is open as fd and had the settings found before we changed them.
void RememberSettings(int claim, int fd, const termios& found);

// The settings were put back in the normal way: the descriptor is no
// longer to be touched.
void ForgetSettings(int claim);

// The lock file was removed in the normal way: the claim is over.
void ForgetClaim(int claim);

// On SIGINT, SIGTERM and SIGHUP: every port still claimed gets back its
// settings and loses our lock file, then the signal takes its usual course
// (the program ends). A signal that is ignored (nohup) stays ignored.
// Call once at the start of a program.
void CleanUpPortsOnSignals();

}  // namespace varnok::posix
