/*
 * Fills the two Win32 records that set up a port: the line settings, changed in place in a record
 * the caller has already read, and the time-outs, built from nothing.
 */
#include "win32/serial/LineState.h"

namespace varnok::win32 {

void MakeLineState(DCB& dcb, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                   std::uint8_t parity) {
    dcb.BaudRate = baud;
    dcb.ByteSize = byteSize;
    dcb.Parity = parity;
    dcb.StopBits = stopBits;

    dcb.fBinary = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fAbortOnError = FALSE;
}

COMMTIMEOUTS MakeTimeouts(std::uint32_t ms) {
    COMMTIMEOUTS t{};
    // Both read fields at MAXDWORD select the first-byte wait; this needs ms above 0 and below
    // MAXDWORD.
    t.ReadIntervalTimeout = MAXDWORD;
    t.ReadTotalTimeoutMultiplier = MAXDWORD;
    t.ReadTotalTimeoutConstant = ms;
    // With no per-byte share, 1 byte and 100 bytes get the same 2000 ms.
    t.WriteTotalTimeoutMultiplier = 0;
    t.WriteTotalTimeoutConstant = kWriteWaitMs;
    return t;
}

}  // namespace varnok::win32
