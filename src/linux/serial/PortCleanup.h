#pragma once
#include <termios.h>

namespace varnok::posix {

// What must be undone for each port the program has open, even when it is
// stopped by a signal: the port's settings as found, and our lock file.

// Notes an open port: its descriptor, the settings it had before we changed
// them, and our lock file's path (empty when none was written).
void RememberOpenPort(int fd, const termios& found, const char* lockPath);

// The port was put back and closed in the normal way.
void ForgetOpenPort(int fd);

// On SIGINT, SIGTERM and SIGHUP: every remembered port gets back its
// settings and loses our lock file, then the signal takes its usual course
// (the program ends). A signal that is ignored (nohup) stays ignored.
// Call once at the start of a program.
void CleanUpPortsOnSignals();

}  // namespace varnok::posix
