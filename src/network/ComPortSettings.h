#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnok::network {

// COM-PORT-OPTION's commands as the client sends them; the server's answer to
// each carries the command plus kServerReply.
namespace comport {
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServerReply = 100;
inline constexpr std::uint8_t kNotifyLineState = 106;
inline constexpr std::uint8_t kNotifyModemState = 107;

inline constexpr std::uint8_t kControlAskFlow = 0;  // asks for the flow control in force
inline constexpr std::uint8_t kControlNoFlow = 1;
inline constexpr std::uint8_t kControlDtrOn = 8;
inline constexpr std::uint8_t kControlDtrOff = 9;
inline constexpr std::uint8_t kControlRtsOn = 11;
inline constexpr std::uint8_t kControlRtsOff = 12;

inline constexpr std::uint8_t kPurgeReceived = 1;  // what the server has received from the line
inline constexpr std::uint8_t kPurgeBoth = 3;
}  // namespace comport

// The line settings of a network serial port and the check of the server's
// confirmations. The port is set like a local one: the speed and character
// frame asked for, no flow control, DTR and RTS on (as a serial port is left
// by its open).
//
// Last goes SET-CONTROL 0, which asks for the flow control in force: every
// server answers it, after the commands before it. A server whose line has
// no modem control lines (a pseudo-terminal behind ser2net, for one) leaves
// DTR and RTS unanswered; that answer shows that it has passed them by, and
// the line stands as a local port without those lines does. A server that
// answers DTR or RTS off, or any value other than the one asked for, has
// refused the setting.
class ComPortSettings {
public:
    // Settings for baud, byteSize (5 to 8), stopBits (0 one, 1 one and a
    // half, 2 two) and parity (0 none, 1 odd, 2 even, 3 mark, 4 space);
    // nullopt, with the reason in why, for values the protocol cannot carry.
    static std::optional<ComPortSettings> For(std::uint32_t baud, std::uint8_t byteSize,
                                              std::uint8_t stopBits, std::uint8_t parity,
                                              std::string& why);

    // Every command, as COM-PORT-OPTION subnegotiations ready to send.
    [[nodiscard]] std::vector<std::uint8_t> Requests() const;

    // Takes one COM-PORT-OPTION subnegotiation from the server (its payload:
    // the command byte and the value). Notifications and answers to other
    // commands change nothing.
    void Take(const std::vector<std::uint8_t>& payload);

    // Every setting confirmed as asked.
    [[nodiscard]] bool Confirmed() const;
    // A setting refused or confirmed with another value: the reason, in
    // words; empty otherwise.
    [[nodiscard]] const std::string& Failure() const { return failure_; }
    // The settings not yet confirmed, in words (for a server that stops
    // answering).
    [[nodiscard]] std::string Unconfirmed() const;

private:
    struct Setting {
        std::uint8_t command = 0;
        std::vector<std::uint8_t> value;
        const char* name = "";
        bool confirmed = false;
    };
    void TakeControl(std::uint8_t value);
    void Fail(const Setting& s, const std::vector<std::uint8_t>& got);

    std::vector<Setting> frame_;  // speed, data bits, parity, stop bits
    bool flowConfirmed_ = false;
    bool askConfirmed_ = false;
    std::string failure_;
};

}  // namespace varnok::network
