/*
 * Runs a one-connection server on a background thread that decodes the client's Telnet bytes,
 * records them and answers from a script. The constructor starts Serve, which accepts, sends the
 * greeting, then feeds each received byte to the decoder. Option requests are answered at once by
 * Take, while script answers are queued and carried out by Act after the received block is
 * recorded. The mutex guards the recorded vectors, and atomics carry the stop and end flags, so a
 * test calls WaitForEnd before comparing the copies.
 */
#include "ScriptedServer.h"

#include <chrono>

namespace varnok::test {

using namespace network::telnet;

std::vector<std::uint8_t> ComPortSb(const std::vector<std::uint8_t>& payload) {
    return network::Subnegotiation(kOptionComPort, payload);
}

ServerAction Confirm(const std::vector<std::uint8_t>& payload) {
    std::vector<std::uint8_t> reply = payload;
    // Replies use the command number plus 100: {12, 3} is confirmed as {112, 3}. The payload must
    // hold at least one byte, which Serve checks before asking for an answer.
    reply[0] = static_cast<std::uint8_t>(reply[0] + 100);
    if (payload == std::vector<std::uint8_t>{5, 0}) reply = {105, 1};
    return {ComPortSb(reply), ServerAction::End::None};
}

ScriptedServer::ScriptedServer(ServerScript script) : script_(std::move(script)) {
    // Set before the thread starts, because Serve calls answer without testing it.
    if (!script_.answer) script_.answer = Confirm;
    thread_ = std::thread([this] { Serve(); });
}

ScriptedServer::~ScriptedServer() {
    // Serve polls this flag between short waits, so the join ends soon after. It must come before
    // the members go away, since the thread uses them.
    stop_ = true;
    thread_.join();
}

std::string ScriptedServer::Address() const {
    return "rfc2217://127.0.0.1:" + std::to_string(listener_.Port());
}

void ScriptedServer::WaitForEnd() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended_ && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<std::uint8_t> ScriptedServer::Raw() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return raw_;
}

std::vector<ClientItem> ScriptedServer::Items() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return items_;
}

std::vector<std::uint8_t> ScriptedServer::Data() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return data_;
}

// Sends first, then ends the connection if asked. After an end it clears the caller's socket
// through the reference and returns false, which also ends Serve's loop.
bool ScriptedServer::Act(const ServerAction& a, RawSocket& s) {
    if (!a.send.empty()) SendRaw(s, a.send);
    switch (a.end) {
        case ServerAction::End::None:
            return true;
        case ServerAction::End::Close:
            CloseRaw(s);
            break;
        case ServerAction::End::Reset:
            ResetRaw(s);
            break;
    }
    s = kNoRawSocket;
    return false;
}

void ScriptedServer::Take(const network::TelnetEvent& e, RawSocket s) {
    if (e.kind != network::TelnetEvent::Kind::Option || !script_.answerOptions) return;
    // Agrees to BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION, once each.
    const bool known = e.option == kOptionBinary || e.option == kOptionSuppressGoAhead ||
                       e.option == kOptionComPort;
    // The list is flat, verb then option, hence the step of two. A repeated request gets no second
    // reply.
    for (std::size_t i = 0; i + 1 < answeredOptions_.size(); i += 2) {
        if (answeredOptions_[i] == e.verb && answeredOptions_[i + 1] == e.option) return;
    }
    answeredOptions_.push_back(e.verb);
    answeredOptions_.push_back(e.option);
    // Stays zero for WONT and DONT, which are recorded but get no reply.
    std::uint8_t verb = 0;
    if (e.verb == kWill) verb = known ? kDo : kDont;
    // The whole && expression is the condition, so DO COM-PORT-OPTION gets WONT although WILL
    // COM-PORT-OPTION gets DO.
    if (e.verb == kDo) verb = known && e.option != kOptionComPort ? kWill : kWont;
    if (verb != 0) SendRaw(s, network::OptionCommand(verb, e.option));
}

void ScriptedServer::Serve() {
    RawSocket s = kNoRawSocket;
    while (!stop_ && s == kNoRawSocket) s = listener_.Accept(20);
    if (s == kNoRawSocket) return;
    ++connections_;
    // Only one connection is served: a second client is refused.
    listener_.Close();
    if (!script_.greeting.empty()) SendRaw(s, script_.greeting);
    // Lives as long as the connection, since a sequence may be split between two reads.
    network::TelnetDecoder decoder;
    bool reading = true;
    while (!stop_ && s != kNoRawSocket) {
        if (!reading) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (!ReadableWithin(s, 20)) continue;
        std::uint8_t buffer[512];
        const int n = RecvRaw(s, buffer, sizeof buffer);
        if (n <= 0) break;
        std::vector<ServerAction> actions;
        for (int i = 0; i < n; ++i) {
            std::vector<std::uint8_t> data;
            std::vector<network::TelnetEvent> events;
            // One byte at a time, because data and events come back in separate lists and a larger
            // piece would lose their order in items_.
            decoder.Feed(&buffer[i], 1, data, events);
            // Held while onData and answer run, so those callbacks must not call Raw, Items or
            // Data, which take the same mutex.
            const std::lock_guard<std::mutex> lock(mutex_);
            raw_.push_back(buffer[i]);
            for (const std::uint8_t b : data) {
                items_.push_back({ClientItem::Kind::Data, {b}});
                data_.push_back(b);
            }
            // Runs once per decoded data byte: three bytes in one read give three calls, with 1, 2
            // and 3 bytes of data.
            if (!data.empty() && script_.onData) actions.push_back(script_.onData(data_));
            for (const auto& e : events) {
                switch (e.kind) {
                    case network::TelnetEvent::Kind::Option:
                        items_.push_back({ClientItem::Kind::Option, {e.verb, e.option}});
                        Take(e, s);
                        break;
                    case network::TelnetEvent::Kind::Subnegotiation:
                        items_.push_back({ClientItem::Kind::Subnegotiation, e.payload});
                        if (e.option == kOptionComPort && !e.payload.empty()) {
                            actions.push_back(script_.answer(e.payload));
                            // The queued answer still goes out after this block; only later reads
                            // stop, with the socket left open.
                            if (e.payload[0] == 12 && script_.stopReadingAfterPurge) {
                                reading = false;
                            }
                        }
                        break;
                    case network::TelnetEvent::Kind::Command:
                        items_.push_back({ClientItem::Kind::Command, {e.verb}});
                        break;
                }
            }
        }
        for (const ServerAction& a : actions) {
            if (!Act(a, s)) break;
        }
    }
    CloseRaw(s);
    // Set last, so everything is recorded once WaitForEnd sees it.
    ended_ = true;
}

}  // namespace varnok::test
