#pragma once
#include <cstdint>

namespace varnok::posix {

// The first-byte read time-out of each open port, keyed by its descriptor.
// A terminal has no such setting of its own, so the read routine looks it
// up here. Holds as many ports as the program could ever have open.

// Records ms for fd; false when fd is negative or the table is full.
bool StoreReadTimeout(int fd, std::uint32_t ms);

// The time-out recorded for fd, or DefaultReadTimeoutMs when none is.
std::uint32_t ReadTimeoutOf(int fd);

// Forgets fd's entry (its port is being closed).
void ForgetReadTimeout(int fd);

// The time-out a port has right after it is opened.
inline constexpr std::uint32_t DefaultReadTimeoutMs = 3000;

}  // namespace varnok::posix
