#pragma once
#include <termios.h>

#include <cstdint>

namespace varnok::posix {

// Turns the terminal settings t, as the port reported them, into a fully
// transparent line with the given speed and character frame: no echo, no
// line editing, no signal characters, no software flow control, no
// translation of carriage returns or line feeds, no output processing, and
// a read that never waits by itself (waiting is done by the read routine).
// Hardware flow control stays as the port reported it.
//
// byteSize is 5 to 8; stopBits uses the codes 0 (one), 1 (one and a half,
// only with five data bits) and 2 (two); parity is 0 none, 1 odd, 2 even,
// 3 mark, 4 space. Returns false, leaving t unchanged, for a value the
// terminal interface cannot express.
bool MakeLineSettings(termios& t, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                      std::uint8_t parity);

}  // namespace varnok::posix
