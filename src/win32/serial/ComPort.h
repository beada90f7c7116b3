#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "device/PortOps.h"
#include "device/PortResult.h"

namespace varnok::win32 {

// OpenPort's result for a failed open, from the system's error number: 2
// (file not found) gives 1, 5 (access denied) gives 7, any other gives 8.
PortResult OpenFailureResult(unsigned long systemError);

// The serial port routines on the Win32 communications calls, and so the
// port operations the program runs on: each reports its outcome as a
// PortResult and none throws. The driver keeps each port's time-outs.
class Win32PortOps : public PortOps {
public:
    Win32PortOps();
    ~Win32PortOps() override;
    Win32PortOps(const Win32PortOps&) = delete;
    Win32PortOps& operator=(const Win32PortOps&) = delete;

    // Opens "\\.\COM<PortNo>" for reading and writing, unshared, existing only,
    // not overlapped; notes the port's settings (DCB) and time-outs as found,
    // applies the line settings (and a transparent line, see MakeLineState), a
    // 3000 ms read time-out, and purges both directions.
    // Results: 1 the port does not exist (system error 2); 7 access denied
    // (error 5, the port is in use); 8 any other open failure; 2, 3, 4, 5 for a
    // failure to read the settings, apply them, set the time-outs, purge. On a
    // non-zero result nothing is left open and Handle is InvalidPortHandle.
    void OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize, std::uint8_t StopBits,
                  std::uint8_t Parity, PortResult& Result, PortHandle& Handle) override;

    // Does OpenPort's work on the device of that name ("\\.\COM23").
    void OpenDevice(const std::string& Device, std::uint32_t Baud, std::uint8_t ByteSize,
                    std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                    PortHandle& Handle);

    // Afterwards ReadByte returns at once with a byte already received and
    // otherwise waits up to Ms milliseconds for the first one; a write gives up
    // after 2000 ms. True when the system accepted the time-outs.
    [[nodiscard]] bool SetReadTimeout(PortHandle Handle, std::uint32_t Ms) override;

    // Result 0: B holds the byte; 6: the read call failed; 7: no byte came.
    void ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) override;

    // Result 0: written; 6: the write call failed; 7: nothing written (the port
    // took nothing within 2000 ms).
    void WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) override;

    // Aborts a pending read and drops what has been received and not yet read.
    void PurgeRx(PortHandle Handle) override;

    // Sends B ahead of any queued output. True when the system took it.
    [[nodiscard]] bool SendAhead(PortHandle Handle, std::uint8_t B) override;

    // Writes a whole request in one call; the outcome is not reported.
    void WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) override;

    // Gives the port back the settings and time-outs it had when it was
    // opened, then releases it. Does nothing for InvalidPortHandle.
    void ClosePort(PortHandle Handle) override;

private:
    struct FoundState;  // a port's DCB and time-outs before the open changed them
    std::map<PortHandle, std::unique_ptr<FoundState>> found_;
};

}  // namespace varnok::win32
