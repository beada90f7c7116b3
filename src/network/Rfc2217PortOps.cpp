#include "network/Rfc2217PortOps.h"

#include <array>
#include <optional>

#include "network/ComPortSettings.h"
#include "network/Rfc2217Address.h"

namespace varnok::network {

namespace {

// The read time-out of a port just opened, as a local port has it.
constexpr std::uint32_t kOpenReadTimeoutMs = 3000;

// What a failed open reports, and why in words.
struct OpenFailure {
    PortResult result;
    std::string why;
};

std::string ConnectFailureText(const ConnectResult& r) {
    switch (r.outcome) {
        case ConnectOutcome::UnknownHost:
            return "the host is unknown (" + r.detail + ")";
        case ConnectOutcome::Refused:
            return "the connection was refused: no server listens there";
        case ConnectOutcome::TimedOut:
            return "the host did not answer within " +
                   std::to_string(Rfc2217PortOps::kConnectTimeoutMs / 1000) + " s";
        default:
            return "the connection failed (" + r.detail + ")";
    }
}

PortResult ConnectFailureResult(ConnectOutcome outcome) {
    return outcome == ConnectOutcome::UnknownHost || outcome == ConnectOutcome::Refused
               ? port_result::NoSuchPort
               : port_result::OpenFailed;
}

bool IsBroken(IoOutcome o) {
    return o == IoOutcome::Closed || o == IoOutcome::Reset || o == IoOutcome::Failed;
}

}  // namespace

Rfc2217PortOps::~Rfc2217PortOps() {
    for (auto& [handle, c] : open_) sockets_.Close(c.socket);
}

std::uint32_t Rfc2217PortOps::MsUntil(std::uint64_t deadlineUs) {
    const std::uint64_t now = clock_.NowUs();
    if (now >= deadlineUs) return 0;
    return static_cast<std::uint32_t>((deadlineUs - now + 999) / 1000);
}

Rfc2217PortOps::Connection* Rfc2217PortOps::Find(PortHandle handle) {
    const auto it = open_.find(handle);
    return it == open_.end() ? nullptr : &it->second;
}

std::string Rfc2217PortOps::OpenError(int portNo) const {
    const auto it = openErrors_.find(portNo);
    return it == openErrors_.end() ? std::string() : it->second;
}

IoOutcome Rfc2217PortOps::Send(Connection& c, const std::vector<std::uint8_t>& bytes) {
    if (c.broken) return IoOutcome::Failed;
    const IoOutcome o = sockets_.SendAll(c.socket, bytes.data(), bytes.size(), kWriteWaitMs);
    // A send that ran out of time may have cut a Telnet sequence in two: what
    // followed would be read wrongly, so the connection is not used again.
    if (o != IoOutcome::Done) c.broken = true;
    return o;
}

void Rfc2217PortOps::TakeEvent(Connection& c, const TelnetEvent& e) {
    switch (e.kind) {
        case TelnetEvent::Kind::Option: {
            const auto answer = c.options.Answer(e.verb, e.option);
            if (!answer.empty()) Send(c, answer);
            return;
        }
        case TelnetEvent::Kind::Subnegotiation:
            if (e.option != telnet::kOptionComPort) return;
            if (c.settings != nullptr) c.settings->Take(e.payload);
            if (c.purgeAwaited != 0 && e.payload.size() == 2 &&
                e.payload[0] == comport::kServerReply + comport::kPurgeData &&
                e.payload[1] == c.purgeAwaited) {
                c.purgeAwaited = 0;
            }
            return;
        case TelnetEvent::Kind::Command:
            return;  // NOP, go-ahead and the like carry nothing for the line
    }
}

IoOutcome Rfc2217PortOps::Pump(Connection& c, std::uint32_t waitMs) {
    if (c.broken) return IoOutcome::Failed;
    std::array<std::uint8_t, 512> buffer{};
    std::size_t got = 0;
    const IoOutcome o = sockets_.Receive(c.socket, buffer.data(), buffer.size(), got, waitMs);
    if (IsBroken(o)) {
        c.broken = true;
        return o;
    }
    // Byte by byte, so that each data byte is kept or dropped by the state
    // the sequences before it left (an acknowledged purge keeps what follows).
    std::vector<std::uint8_t> data;
    std::vector<TelnetEvent> events;
    for (std::size_t i = 0; i < got; ++i) {
        c.decoder.Feed(&buffer[i], 1, data, events);
        for (const TelnetEvent& e : events) TakeEvent(c, e);
        events.clear();
        if (!data.empty() && c.keepData && c.purgeAwaited == 0) {
            c.received.insert(c.received.end(), data.begin(), data.end());
        }
        data.clear();
    }
    return o;
}

void Rfc2217PortOps::Purge(Connection& c, std::uint8_t code, std::uint32_t waitMs) {
    c.received.clear();
    if (Send(c, Subnegotiation(telnet::kOptionComPort, {comport::kPurgeData, code})) !=
        IoOutcome::Done) {
        return;
    }
    if (!c.acknowledgesPurges) return;
    // Waiting for the acknowledgement makes the purge as thorough as a local
    // one: whatever the server took from the line before the purge comes
    // ahead of the acknowledgement in the stream and is dropped, and every
    // byte after it is new. It costs one round trip, a millisecond or so on
    // a local network, before the 50 ms pause that follows each purge of a
    // load. A server that does not acknowledge within waitMs is not waited
    // for again on this connection.
    c.purgeAwaited = code;
    const std::uint64_t deadline = clock_.NowUs() + std::uint64_t{waitMs} * 1000;
    while (c.purgeAwaited != 0 && !c.broken) {
        const std::uint32_t left = MsUntil(deadline);
        if (left == 0) break;
        Pump(c, left);
    }
    if (c.purgeAwaited != 0) {
        c.purgeAwaited = 0;
        c.acknowledgesPurges = false;
    }
}

void Rfc2217PortOps::OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize,
                              std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                              PortHandle& Handle) {
    Handle = InvalidPortHandle;
    openErrors_.erase(PortNo);
    const auto fail = [&](PortResult result, std::string why) {
        Result = result;
        openErrors_[PortNo] = std::move(why);
    };
    const auto mapped = addresses_.find(PortNo);
    if (mapped == addresses_.end()) {
        fail(port_result::NoSuchPort, "port " + std::to_string(PortNo) + " leads nowhere");
        return;
    }
    std::string why;
    const std::optional<Rfc2217Address> address = ParseRfc2217Address(mapped->second, why);
    if (!address) {
        fail(port_result::NoSuchPort, mapped->second + ": " + why);
        return;
    }
    const std::string where = FormatRfc2217Address(*address);
    std::optional<ComPortSettings> settings =
        ComPortSettings::For(Baud, ByteSize, StopBits, Parity, why);
    if (!settings) {
        fail(port_result::SetStateFailed, where + ": " + why);
        return;
    }

    const ConnectResult connected =
        sockets_.Connect(address->host, address->port, kConnectTimeoutMs);
    if (connected.outcome != ConnectOutcome::Connected) {
        fail(ConnectFailureResult(connected.outcome), where + ": " + ConnectFailureText(connected));
        return;
    }
    Connection c;
    c.socket = connected.socket;
    c.readTimeoutMs = kOpenReadTimeoutMs;
    c.settings = &*settings;

    // Until the line is set, every byte from the server that is not Telnet
    // (a greeting, a banner) is dropped, and not one data byte goes out.
    const std::uint64_t deadline = clock_.NowUs() + std::uint64_t{kNegotiationTimeoutMs} * 1000;
    const auto await = [&](auto done) {
        while (!done() && !c.broken && c.options.Refusal().empty() && settings->Failure().empty()) {
            const std::uint32_t left = MsUntil(deadline);
            if (left == 0) return;
            Pump(c, left);
        }
    };
    const auto closedText = [&] {
        return where + ": the server closed the connection before the line was set" +
               " (its serial port may be in use)";
    };
    const auto abandon = [&](PortResult result, std::string text) {
        sockets_.Close(c.socket);
        fail(result, std::move(text));
    };

    Send(c, c.options.Start());
    await([&] { return c.options.Ready(); });
    if (!c.options.Refusal().empty()) {
        abandon(port_result::SetStateFailed, where + ": " + c.options.Refusal());
        return;
    }
    if (c.broken) {
        abandon(port_result::Busy, closedText());
        return;
    }
    if (!c.options.Ready()) {
        abandon(port_result::SetStateFailed,
                where + ": the server did not agree to binary transfer and serial port " +
                    "settings within " + std::to_string(kNegotiationTimeoutMs / 1000) +
                    " s (is it an RFC 2217 server?)");
        return;
    }

    Send(c, settings->Requests());
    await([&] { return settings->Confirmed(); });
    if (!settings->Failure().empty()) {
        abandon(port_result::SetStateFailed, where + ": " + settings->Failure());
        return;
    }
    if (!c.options.Refusal().empty()) {
        abandon(port_result::SetStateFailed, where + ": " + c.options.Refusal());
        return;
    }
    if (c.broken) {
        abandon(port_result::Busy, closedText());
        return;
    }
    if (!settings->Confirmed()) {
        abandon(port_result::SetStateFailed,
                where + ": the server did not confirm " + settings->Unconfirmed() + " within " +
                    std::to_string(kNegotiationTimeoutMs / 1000) + " s");
        return;
    }
    c.settings = nullptr;

    c.keepData = true;
    Purge(c, comport::kPurgeBoth, kPurgeAckWaitMs);
    if (c.broken) {
        abandon(port_result::OpenFailed,
                where + ": the connection broke while the port was purged");
        return;
    }
    Handle = nextHandle_++;
    open_.emplace(Handle, std::move(c));
    Result = port_result::Ok;
}

bool Rfc2217PortOps::SetReadTimeout(PortHandle Handle, std::uint32_t Ms) {
    Connection* c = Find(Handle);
    if (c == nullptr) return false;
    c->readTimeoutMs = Ms;
    return true;
}

void Rfc2217PortOps::ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) {
    Connection* c = Find(Handle);
    if (c == nullptr) {
        Result = port_result::CallFailed;
        return;
    }
    const std::uint64_t deadline = clock_.NowUs() + std::uint64_t{c->readTimeoutMs} * 1000;
    for (;;) {
        if (!c->received.empty()) {
            B = c->received.front();
            c->received.pop_front();
            Result = port_result::Ok;
            return;
        }
        if (c->broken) {
            Result = port_result::CallFailed;
            return;
        }
        const std::uint32_t left = MsUntil(deadline);
        Pump(*c, left);
        if (c->received.empty() && !c->broken && left == 0) {
            Result = port_result::NothingMoved;
            return;
        }
    }
}

void Rfc2217PortOps::WriteBytes(PortHandle Handle, const std::uint8_t* Data, std::size_t Len,
                                PortResult& Result) {
    Connection* c = Find(Handle);
    if (c == nullptr || c->broken) {
        Result = port_result::CallFailed;
        return;
    }
    std::vector<std::uint8_t> bytes;
    bytes.reserve(Len + Len / 8);
    AppendTelnetData(bytes, Data, Len);
    switch (Send(*c, bytes)) {
        case IoOutcome::Done:
            Result = port_result::Ok;
            return;
        case IoOutcome::TimedOut:
            Result = port_result::NothingMoved;
            return;
        default:
            Result = port_result::CallFailed;
            return;
    }
}

void Rfc2217PortOps::WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) {
    WriteBytes(Handle, &B, 1, Result);
}

void Rfc2217PortOps::PurgeRx(PortHandle Handle) {
    Connection* c = Find(Handle);
    if (c == nullptr) return;
    Purge(*c, comport::kPurgeReceived, kPurgeAckWaitMs);
}

bool Rfc2217PortOps::SendAhead(PortHandle Handle, std::uint8_t B) {
    PortResult result = port_result::CallFailed;
    WriteByte(Handle, B, result);
    return result == port_result::Ok;
}

void Rfc2217PortOps::WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) {
    PortResult ignored = port_result::CallFailed;
    WriteBytes(Handle, Data, Len, ignored);
}

void Rfc2217PortOps::ClosePort(PortHandle Handle) {
    Connection* c = Find(Handle);
    if (c == nullptr) return;
    // What has arrived unread is taken first: a socket closed with unread
    // data resets the connection, which may cut off the last bytes sent. A
    // server that keeps sending is not waited for.
    for (int i = 0; i < 16 && !c->broken && Pump(*c, 0) == IoOutcome::Done; ++i) {
    }
    sockets_.Close(c->socket);
    open_.erase(Handle);
}

}  // namespace varnok::network
