#pragma once
#include <windows.h>

#include <cstdint>

namespace varnok::win32 {

// How long a write may wait for the port to take its bytes before it gives
// up with what went out: a port whose output is held back (a handshake line
// nobody raises) must not stop the program for good.
inline constexpr DWORD kWriteWaitMs = 2000;

// Puts the line settings into a port's settings record: baud, data bits,
// parity and stop bits, plus what keeps the line transparent whatever the
// port's previous owner left: binary mode, no XON/XOFF either way, no
// CTS/DSR output flow control, no DSR sensitivity, no error-character
// replacement, no null stripping, no abort on error. Everything else (the
// DTR and RTS lines, the special characters) stays as the port reports it.
void MakeLineState(DCB& dcb, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                   std::uint8_t parity);

// The port's time-outs for a first-byte read wait of ms milliseconds: a read
// returns at once with the bytes already received, otherwise with the first
// byte to come, or with none after ms. A write gives up after kWriteWaitMs.
COMMTIMEOUTS MakeTimeouts(std::uint32_t ms);

}  // namespace varnok::win32
