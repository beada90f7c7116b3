#pragma once
#include <set>
#include <string>
#include <vector>

namespace varnok::posix {

// The processes as /proc shows them.

// Linux never gives out a PID above this (PID_MAX_LIMIT on 64-bit systems).
inline constexpr long kHighestPid = 4194304;

// The PIDs of the running processes (the numbered folders of /proc), in the
// order /proc lists them.
std::vector<int> ProcessIds();

// A process's command name (/proc/PID/comm); empty when it is not known
// (the process has ended, or the PID is no process's). Whoever shows it
// says what an unknown name looks like.
std::string ProgramName(int pid);

// The command names of the running processes, each once, from one walk of
// /proc ("brltty", "ModemManager").
std::set<std::string> RunningProgramNames();

}  // namespace varnok::posix
