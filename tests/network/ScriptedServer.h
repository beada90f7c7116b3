#pragma once
// A network serial server of the tests' own, on 127.0.0.1: one connection,
// served by one thread after a script, for what a real server will not do
// (refuse a setting, confirm another value, talk between data bytes, close or
// reset in the middle of a transfer, say nothing at all). It records every
// byte the client sent.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "network/TelnetCodec.h"
#include "support/LoopbackSocket.h"

namespace varnok::test {

// What the server does at one point of the script: sends bytes as they are
// (Telnet sequences and doubled 0xFF written out), then perhaps ends the
// connection.
struct ServerAction {
    enum class End { None, Close, Reset };
    std::vector<std::uint8_t> send;
    End end = End::None;
};

struct ServerScript {
    // Sent as soon as the connection is accepted, before any option talk.
    std::vector<std::uint8_t> greeting;
    // Whether the server agrees to the options the client asks for (as an
    // RFC 2217 server does) or never answers option talk.
    bool answerOptions = true;
    // The answer to each COM-PORT-OPTION subnegotiation (its payload:
    // command and value). The default confirms it as asked (SET-CONTROL 0
    // with 1, no flow control).
    std::function<ServerAction(const std::vector<std::uint8_t>& payload)> answer;
    // Called each time data bytes arrive, with all the data received so far.
    std::function<ServerAction(const std::vector<std::uint8_t>& data)> onData;
    // Stops reading once it has answered a purge (the open's): whatever the
    // client sends then stays in the connection's buffers until they fill.
    bool stopReadingAfterPurge = false;
};

// One thing the client sent, as the server decoded it.
struct ClientItem {
    enum class Kind { Data, Option, Subnegotiation, Command };
    Kind kind;
    std::vector<std::uint8_t> bytes;  // the data byte; verb and option; the payload; the command

    bool operator==(const ClientItem&) const = default;
};

// IAC SB COM-PORT-OPTION payload IAC SE.
std::vector<std::uint8_t> ComPortSb(const std::vector<std::uint8_t>& payload);
// The default confirmation of a COM-PORT-OPTION command.
ServerAction Confirm(const std::vector<std::uint8_t>& payload);

class ScriptedServer {
public:
    explicit ScriptedServer(ServerScript script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    [[nodiscard]] std::string Address() const;

    // Waits (up to a loose bound) until the client has closed the connection
    // or the script ended it, so that what was sent is all recorded.
    void WaitForEnd();

    // Copies of what was received so far.
    [[nodiscard]] std::vector<std::uint8_t> Raw() const;
    [[nodiscard]] std::vector<ClientItem> Items() const;
    [[nodiscard]] std::vector<std::uint8_t> Data() const;
    [[nodiscard]] int Connections() const { return connections_; }

private:
    void Serve();
    void Take(const network::TelnetEvent& e, RawSocket s);
    bool Act(const ServerAction& a, RawSocket& s);

    ServerScript script_;
    LoopbackListener listener_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> connections_{0};
    mutable std::mutex mutex_;
    std::vector<std::uint8_t> raw_;
    std::vector<ClientItem> items_;
    std::vector<std::uint8_t> data_;
    std::vector<std::uint8_t> answeredOptions_;  // verb and option pairs already answered
    std::thread thread_;
};

}  // namespace varnok::test
