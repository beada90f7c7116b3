/*
 * Translates numeric line settings into termios flags for a raw serial line. Each Find helper maps
 * one number to its flags and returns false for a value it does not know. MakeLineSettings runs
 * them all before it builds anything, and changes the caller's termios only once every step has
 * succeeded.
 */
#include "linux/serial/LineSettings.h"

#include <array>

namespace varnok::posix {

namespace {

struct BaudCode {
    std::uint32_t baud;
    speed_t code;
};

// The B constants are codes, not rates, so a speed is found by exact match; 9601 is refused, not
// rounded.
constexpr std::array<BaudCode, 21> kBaudCodes{{
    {110, B110},         {300, B300},         {600, B600},         {1200, B1200},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},
    {38400, B38400},     {57600, B57600},     {115200, B115200},   {230400, B230400},
    {460800, B460800},   {500000, B500000},   {576000, B576000},   {921600, B921600},
    {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000}, {2000000, B2000000},
    {3000000, B3000000},
}};

bool FindSpeed(std::uint32_t baud, speed_t& code) {
    for (const BaudCode& entry : kBaudCodes) {
        if (entry.baud == baud) {
            code = entry.code;
            return true;
        }
    }
    return false;
}

bool FindCharSize(std::uint8_t byteSize, tcflag_t& flag) {
    switch (byteSize) {
        case 5:
            flag = CS5;
            return true;
        case 6:
            flag = CS6;
            return true;
        case 7:
            flag = CS7;
            return true;
        case 8:
            flag = CS8;
            return true;
        default:
            return false;
    }
}

// 0 is none, 1 odd, 2 even, 3 mark and 4 space; CMSPAR makes the parity bit constant, with PARODD
// choosing mark.
bool FindParity(std::uint8_t parity, tcflag_t& flags) {
    switch (parity) {
        case 0:
            flags = 0;
            return true;
        case 1:
            flags = PARENB | PARODD;
            return true;
        case 2:
            flags = PARENB;
            return true;
        case 3:
            flags = PARENB | CMSPAR | PARODD;
            return true;
        case 4:
            flags = PARENB | CMSPAR;
            return true;
        default:
            return false;
    }
}

// Two stop bits and, with five data bits, one and a half share CSTOPB.
bool FindStopBits(std::uint8_t stopBits, std::uint8_t byteSize, tcflag_t& flag) {
    switch (stopBits) {
        case 0:
            flag = 0;
            return true;
        case 1:
            flag = CSTOPB;
            // The flag is set even when this returns false, so the caller must check the result: 1
            // passes with five data bits but fails with eight.
            return byteSize == 5;
        case 2:
            flag = CSTOPB;
            return true;
        default:
            return false;
    }
}

}  // namespace

bool MakeLineSettings(termios& t, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                      std::uint8_t parity) {
    speed_t speed = 0;
    tcflag_t charSize = 0;
    tcflag_t parityFlags = 0;
    tcflag_t stopFlag = 0;
    if (!FindSpeed(baud, speed) || !FindCharSize(byteSize, charSize) ||
        !FindParity(parity, parityFlags) || !FindStopBits(stopBits, byteSize, stopFlag)) {
        return false;
    }

    // Starting from the current settings keeps every bit not named below.
    termios raw = t;
    // With these off, received bytes arrive unaltered: 0x0D is not turned into 0x0A, and 0x11 and
    // 0x13 are data, not flow control.
    raw.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR |
                               ICRNL | IUCLC | IXON | IXANY | IXOFF | IMAXBEL | IUTF8);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | ECHOCTL |
                                          ECHOPRT | ECHOKE | IEXTEN | NOFLSH | TOSTOP);
    // CSIZE is a field of several bits, so it is cleared first; CS7 set over an old CS8 would
    // still read as CS8.
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR);
    // CREAD turns the receiver on, and CLOCAL ignores the carrier line, so a cable without it
    // works.
    raw.c_cflag |= charSize | stopFlag | parityFlags | CREAD | CLOCAL;
    // With both at zero, read returns at once with whatever is there; the waiting is done by poll
    // beforehand.
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (cfsetispeed(&raw, speed) != 0 || cfsetospeed(&raw, speed) != 0) {
        return false;
    }
    t = raw;
    return true;
}

}  // namespace varnok::posix
