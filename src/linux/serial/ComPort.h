#pragma once
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device/PortOps.h"
#include "device/PortResult.h"
#include "linux/serial/HeldVerdict.h"
#include "linux/serial/LockFiles.h"
#include "linux/serial/PortScan.h"

namespace varnok::posix {

// The serial port routines on POSIX terminals, and so the port operations the
// program runs on: each reports its outcome as a PortResult and none throws.
// A handle is used with the object that opened it.
class TermiosPortOps : public PortOps {
public:
    // Opens port number PortNo (1 to 16, see PortDeviceName), applies the line
    // settings and a 3000 ms read time-out, and purges both directions. A number
    // outside 1 to 16 gives 1, like a device that is not there.
    // Ports opened by rising numbers are one pass of a scan and share one
    // reading of the other processes' open files (PortScan); a number not
    // above the one before begins another pass, in the scan that is under
    // way in the process (batch's workers share one) or else a new one.
    void OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize, std::uint8_t StopBits,
                  std::uint8_t Parity, PortResult& Result, PortHandle& Handle) override;

    // Does OpenPort's work on the terminal device at path (symbolic links are
    // followed). Results:
    //   1  the device is not there;
    //   2  it is not a terminal;
    //   3  the line settings are refused or cannot be expressed;
    //   4  the read time-out cannot be set up;
    //   5  the purge fails;
    //   7  it carries the system console, or another program holds it (see
    //      JudgePort; then it is not even opened: no byte is sent and no
    //      setting changed), or access is denied;
    //   8  any other failure.
    // The other processes' open files are read for this open alone.
    // The port is held exclusively until ClosePort: our UUCP lock file
    // LCK..NAME for the name in path (when a lock folder takes it), flock and
    // TIOCEXCL keep out every other program that honours one of them. The
    // settings it had are noted before any change and put back at ClosePort,
    // as they are when OpenPort fails after a change or the program is
    // stopped by a signal (see CleanUpPortsOnSignals). On a non-zero result
    // nothing is left open and Handle is InvalidPortHandle.
    void OpenDevice(const std::string& path, std::uint32_t Baud, std::uint8_t ByteSize,
                    std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                    PortHandle& Handle);

    // Afterwards ReadByte returns at once with a byte already received and
    // otherwise waits up to Ms milliseconds for the first one. False for a
    // handle that is not open.
    [[nodiscard]] bool SetReadTimeout(PortHandle Handle, std::uint32_t Ms) override;

    // Result 0: B holds the next received byte; 7: none came within the read
    // time-out; 6: the read failed or the device hung up (an adapter pulled out
    // ends the wait at once).
    void ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) override;

    // Result 0: written; 7: the device took nothing for 2000 ms; 6: the write
    // failed or the device hung up. Never raises SIGPIPE.
    void WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) override;

    // Drops whatever has been received and not yet read.
    void PurgeRx(PortHandle Handle) override;

    // Sends B before anything queued; as nothing is queued when the program uses
    // it, the byte is simply written. True when it was.
    [[nodiscard]] bool SendAhead(PortHandle Handle, std::uint8_t B) override;

    // Writes a whole request, normally in one call; gives up when the device
    // takes nothing for the write wait or hangs up.
    void WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) override;

    // Releases the port with the settings it had when it was opened, and
    // removes our lock file. Output still going out is given a short time to
    // leave; what remains after that is dropped rather than holding up the
    // close. Does nothing for InvalidPortHandle.
    void ClosePort(PortHandle Handle) override;

    // Why the last open of the device at path was refused as held by another
    // program; nullopt when it was not (or it opened since).
    [[nodiscard]] std::optional<HeldVerdict> Refusal(const std::string& path) const;

    // Whether the last open of the device at path was refused because this
    // user may not open it (EACCES, EPERM), not because it is held.
    [[nodiscard]] bool AccessDenied(const std::string& path) const {
        return denied_.count(path) != 0;
    }

    // The folders searched for lock files, the first one that takes it
    // receiving ours (normally /run/lock and /var/lock; tests use their own).
    void SetLockFolders(std::vector<std::string> folders) { lockFolders_ = std::move(folders); }

protected:
    // OpenPort's work for port number PortNo, on the device at path.
    void OpenPortAt(int PortNo, const std::string& path, std::uint32_t Baud, std::uint8_t ByteSize,
                    std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                    PortHandle& Handle);

private:
    // The scan that an open of port number PortNo belongs to.
    PortScan& ScanFor(int PortNo);

    void OpenInScan(PortScan& scan, const std::string& path, std::uint32_t Baud,
                    std::uint8_t ByteSize, std::uint8_t StopBits, std::uint8_t Parity,
                    PortResult& Result, PortHandle& Handle);

    struct OpenPortState {
        termios found{};       // the settings as the port had them
        std::string lockPath;  // our lock file; empty when none was written
        int claim = -1;        // its place among the claims undone on a stop signal
    };

    // The first-byte read time-out of each port this object has open. A
    // terminal has no setting that holds it to the millisecond, so the port
    // object keeps it.
    std::map<PortHandle, std::uint32_t> readTimeouts_;
    std::map<PortHandle, OpenPortState> open_;
    std::map<std::string, HeldVerdict> refusals_;
    std::set<std::string> denied_;
    std::vector<std::string> lockFolders_ = DefaultLockFolders();
    std::shared_ptr<PortScan> scan_;  // the scan of the current pass over the port numbers
    int scanPortNo_ = 0;              // the port number opened last in it
};

}  // namespace varnok::posix
