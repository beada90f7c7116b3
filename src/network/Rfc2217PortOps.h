#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>

#include "device/Clock.h"
#include "device/PortOps.h"
#include "device/PortResult.h"
#include "network/SocketOps.h"
#include "network/TelnetCodec.h"
#include "network/TelnetOptions.h"

namespace varnok::network {

class ComPortSettings;

// The serial port routines over a network serial server that speaks RFC 2217
// (Telnet with COM-PORT-OPTION; ser2net, serial device servers), with the
// same results and time-outs as a local port. Chosen port numbers lead to
// chosen servers; every other number is missing. The same code serves both
// systems over their socket calls (SocketOps). None of it throws or hangs:
// every wait is bounded.
//
// The connection carries no password and no encryption: for trusted networks
// only.
//
// Use: with the system's sockets (posix::PosixSockets, win32::WinSockets) and
// the real clock, map the port numbers, then use it as any PortOps:
//
//   posix::PosixSockets sockets;
//   SteadyClock clock;
//   network::Rfc2217PortOps port(sockets, clock);
//   port.Map(1, "rfc2217://192.168.1.20:4001");
//
// Port handles are numbers from 1 up, one per connection, valid with the
// object that opened them.
class Rfc2217PortOps final : public PortOps {
public:
    // How long a connection may take to be made.
    static constexpr std::uint32_t kConnectTimeoutMs = 5000;
    // How long the server may take, after the connection is made, to agree
    // the Telnet options and confirm every line setting.
    static constexpr std::uint32_t kNegotiationTimeoutMs = 5000;
    // How long a write waits for the connection to take its bytes (as a
    // local port waits for the device).
    static constexpr std::uint32_t kWriteWaitMs = 2000;
    // How long a purge waits for the server's acknowledgement (see PurgeRx).
    static constexpr std::uint32_t kPurgeAckWaitMs = 1000;

    Rfc2217PortOps(SocketOps& sockets, Clock& clock) : sockets_(sockets), clock_(clock) {}
    ~Rfc2217PortOps() override;
    Rfc2217PortOps(const Rfc2217PortOps&) = delete;
    Rfc2217PortOps& operator=(const Rfc2217PortOps&) = delete;

    // Leads port number portNo to the server at address, written
    // "rfc2217://HOST:PORT" (see ParseRfc2217Address; an address it refuses
    // makes the port's open fail with 1 and the parser's reason).
    void Map(int portNo, std::string address) { addresses_[portNo] = std::move(address); }

    // Connects to the port's server, agrees BINARY both ways,
    // SUPPRESS-GO-AHEAD and COM-PORT-OPTION, sets the line (speed, data bits,
    // parity, stop bits; no flow control; DTR and RTS on, as a local port has
    // them) and checks every confirmation against what was asked; then purges
    // both directions and sets a 3000 ms read time-out. Anything the server
    // sends before that is dropped. Results:
    //   1  the number leads nowhere, its address is unreadable, the host is
    //      unknown or nothing listens there (like a missing device);
    //   3  the server refused an option or a setting, confirmed another
    //      value, or did not confirm them all within kNegotiationTimeoutMs;
    //   7  the server closed or reset the connection before the line was
    //      set (a server whose serial port is in use does so);
    //   8  any other failure: no answer to the connection within
    //      kConnectTimeoutMs, a connection that broke.
    // On a non-zero result not one data byte has been sent, nothing is left
    // open, Handle is InvalidPortHandle and OpenError(PortNo) says why.
    void OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize, std::uint8_t StopBits,
                  std::uint8_t Parity, PortResult& Result, PortHandle& Handle) override;

    // Why the last open of portNo failed, in words for a message; empty when
    // it succeeded or was not tried.
    [[nodiscard]] std::string OpenError(int portNo) const;

    // Local: afterwards ReadByte waits up to Ms for the first byte. False for
    // a handle that is not open.
    [[nodiscard]] bool SetReadTimeout(PortHandle Handle, std::uint32_t Ms) override;

    // Result 0: B holds the next data byte; 7: none came within the read
    // time-out; 6: the connection is closed, reset or broken (at once; the
    // data received before that is delivered first), or Handle is not open.
    // Telnet sequences among the data (notifications, option talk) are
    // answered or passed over.
    void ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) override;

    // Result 0: sent; 7: the connection took nothing for kWriteWaitMs (it may
    // have taken part of the bytes: the connection is then given up, and
    // every later transfer gives 6); 6: it is closed, reset or broken.
    void WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) override;

    // Asks the server to drop what it has received from the line and not yet
    // sent, and drops what has arrived here and not yet been read.
    void PurgeRx(PortHandle Handle) override;

    // Nothing is ever queued ahead of it: the byte is simply sent.
    [[nodiscard]] bool SendAhead(PortHandle Handle, std::uint8_t B) override;

    // Sends a whole request; gives up like WriteByte.
    void WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) override;

    // Closes the connection. Nothing for a handle that is not open.
    void ClosePort(PortHandle Handle) override;

private:
    struct Connection {
        SocketHandle socket = kNoSocket;
        TelnetDecoder decoder;
        TelnetOptions options;
        std::deque<std::uint8_t> received;  // data not yet read
        std::uint32_t readTimeoutMs = 0;
        bool broken = false;            // closed, reset or failed: every transfer gives 6
        bool keepData = false;          // false while the line is being set up
        std::uint8_t purgeAwaited = 0;  // the PURGE-DATA code whose acknowledgement is due
        bool acknowledgesPurges = true;
        ComPortSettings* settings = nullptr;  // while the settings are being confirmed
    };

    // Receives what comes within waitMs once and takes it in: data into
    // received (when kept), option talk answered, confirmations noted.
    // Returns how the receive ended; marks the connection broken when closed.
    IoOutcome Pump(Connection& c, std::uint32_t waitMs);
    void TakeEvent(Connection& c, const TelnetEvent& e);
    IoOutcome Send(Connection& c, const std::vector<std::uint8_t>& bytes);
    // Sends PURGE-DATA code and, while the server acknowledges purges, drops
    // data until its acknowledgement comes, at most waitMs.
    void Purge(Connection& c, std::uint8_t code, std::uint32_t waitMs);
    void WriteBytes(PortHandle Handle, const std::uint8_t* Data, std::size_t Len,
                    PortResult& Result);
    std::uint32_t MsUntil(std::uint64_t deadlineUs);
    Connection* Find(PortHandle handle);

    SocketOps& sockets_;
    Clock& clock_;
    std::map<int, std::string> addresses_;
    std::map<int, std::string> openErrors_;
    std::map<PortHandle, Connection> open_;
    PortHandle nextHandle_ = 1;
};

}  // namespace varnok::network
