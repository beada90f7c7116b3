// The network serial port against a server of the tests' own: what the
// client sends, in which order, and how it takes whatever the server does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedServer.h"
#include "device/Clock.h"
#include "device/PortResult.h"
#include "network/Rfc2217PortOps.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using network::Rfc2217PortOps;
using Bytes = std::vector<std::uint8_t>;
using SteadyTime = std::chrono::steady_clock;

// Runs the port client over system sockets against a scripted server and checks both ends: the
// results the client gives and the bytes the server recorded. A test fills a ServerScript, Serve
// starts the server and maps its address to this port number, and opening negotiates the line
// before reads and writes go through the fixture's handle. Close ends the connection and waits for
// the server to finish, so its records are complete before they are compared. The parameterized
// suites share this fixture and feed it tables of scripts.
constexpr int kPort = 3;

// Loose bound on anything that must end by a time-out of the client's.
constexpr auto kNoHang = std::chrono::seconds(20);

// The settings commands the client sends, in order.
const std::vector<Bytes> kSettings{
    {1, 0, 0, 0x25, 0x80}, {2, 8}, {3, 1}, {4, 2}, {5, 1}, {5, 8}, {5, 11}, {5, 0}};

ServerAction Nothing() { return {}; }

// With an end given, the server closes or resets the connection after these bytes.
ServerAction Send(Bytes bytes, ServerAction::End end = ServerAction::End::None) {
    return {std::move(bytes), end};
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

class NetworkPort : public ::testing::Test {
protected:
    // Has to run before Open, because the address to map is known only once the server exists.
    void Serve(ServerScript script) {
        server = std::make_unique<ScriptedServer>(std::move(script));
        port.Map(kPort, server->Address());
    }

    // The handle goes into the fixture, so a test can also check what a failed open left there.
    PortResult Open() {
        PortResult result = 0xEE;
        port.OpenPort(kPort, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
        return result;
    }

    // Returns nothing because the ASSERT macros can only be used in functions returning void.
    void OpenOrFail() {
        ASSERT_EQ(Open(), port_result::Ok) << port.OpenError(kPort);
        ASSERT_NE(handle, InvalidPortHandle);
    }

    // Reads until a read gives no byte; the bytes, and the last result.
    Bytes ReadAll(PortResult& last) {
        Bytes got;
        for (;;) {
            std::uint8_t b = 0;
            port.ReadByte(handle, b, last);
            // Silence and a broken connection both end the loop; the last result tells them apart,
            // NothingMoved for the first and CallFailed for the second.
            if (last != port_result::Ok) return got;
            got.push_back(b);
        }
    }

    // Expects the reading to end in silence, which costs one full read time-out. Tests set a short
    // one, 300 ms, beforehand.
    Bytes ReadAll() {
        PortResult last = 0;
        Bytes got = ReadAll(last);
        EXPECT_EQ(last, port_result::NothingMoved);
        return got;
    }

    void Close() {
        port.ClosePort(handle);
        handle = InvalidPortHandle;
        // Bytes may still be on their way when the client closes; the server's records are read
        // after this wait.
        server->WaitForEnd();
    }

    // The subnegotiation payloads and data bytes the server received, in
    // order (option talk left out).
    std::vector<ClientItem> SettingsAndData() const {
        std::vector<ClientItem> v;
        for (const ClientItem& i : server->Items()) {
            if (i.kind == ClientItem::Kind::Data || i.kind == ClientItem::Kind::Subnegotiation) {
                v.push_back(i);
            }
        }
        return v;
    }

    // The port is built from the sockets and the clock, so both stay declared above it: members
    // are constructed in this order and destroyed in reverse.
    test::SystemSockets sockets;
    SteadyClock clock;
    Rfc2217PortOps port{sockets, clock};
    PortHandle handle = InvalidPortHandle;
    std::unique_ptr<ScriptedServer> server;
};

TEST_F(NetworkPort, SetsTheLineAndPurgesBeforeTheFirstDataByte) {
    Serve({});
    OpenOrFail();
    const Bytes request{0xAA, 0x03};
    port.WriteBlock(handle, request.data(), request.size());
    Close();
    std::vector<ClientItem> want;
    want.reserve(kSettings.size() + 3);
    for (const Bytes& s : kSettings) want.push_back({ClientItem::Kind::Subnegotiation, s});
    // The purge of the open comes after the settings and before any data. Its value 3 covers both
    // directions, unlike the 1 that PurgeRx sends.
    want.push_back({ClientItem::Kind::Subnegotiation, {12, 3}});
    // The server records each data byte as an item of its own, so the two-byte block is expected
    // as two items.
    want.push_back({ClientItem::Kind::Data, {0xAA}});
    want.push_back({ClientItem::Kind::Data, {0x03}});
    EXPECT_EQ(SettingsAndData(), want);
    // Its offers come first, before anything else.
    const Bytes raw = server->Raw();
    // In Telnet terms: WILL for options 0 (binary), 3 (suppress go-ahead) and 44, then DO for 0
    // and 3.
    const Bytes offers{0xFF, 0xFB, 0, 0xFF, 0xFB, 3, 0xFF, 0xFB, 44, 0xFF, 0xFD, 0, 0xFF, 0xFD, 3};
    // std::equal reads as many bytes from raw as there are offers, so the length has to be checked
    // first.
    ASSERT_GE(raw.size(), offers.size());
    EXPECT_TRUE(std::equal(offers.begin(), offers.end(), raw.begin()));
}

// Each way a server can keep the line from being set: the open fails with the
// result and reason given, and not one data byte reaches the server.
struct RefusalCase {
    const char* name;
    ServerScript script;
    PortResult result;
    const char* reason;
};

// Changes the answer to one command and confirms the rest, so a case has a single cause to fail.
// The lambda holds copies, since it outlives the temporaries the table passes in.
ServerScript Answering(const Bytes& command, const ServerAction& action) {
    ServerScript s;
    s.answer = [command, action](const Bytes& payload) {
        return payload == command ? action : Confirm(payload);
    };
    return s;
}

// Answers neither options nor commands, so the client can only stop by its own time-out.
ServerScript Silent() {
    ServerScript s;
    s.answerOptions = false;
    s.answer = [](const Bytes&) { return Nothing(); };
    return s;
}

// The talk goes out as the greeting, as raw Telnet bytes: 0xFF 0xFE 44 is DONT for option 44, 0xFF
// 0xFC 0 is WONT for binary.
ServerScript Refusing(Bytes talk) {
    ServerScript s;
    s.greeting = std::move(talk);
    return s;
}

// These end in the same result, so the reason is what tells them apart. A server that says nothing
// at all is reported as not being an RFC 2217 server, while one that leaves only the speed
// unanswered gets that setting named.
const RefusalCase kRefusalCases[] = {
    {"OtherSpeed", Answering({1, 0, 0, 0x25, 0x80}, Send(ComPortSb({101, 0, 0, 0x12, 0xC0}))),
     port_result::SetStateFailed, "speed to 4800 instead of 9600"},
    {"OtherDataBits", Answering({2, 8}, Send(ComPortSb({102, 7}))), port_result::SetStateFailed,
     "data bits to 7"},
    {"OtherParity", Answering({3, 1}, Send(ComPortSb({103, 3}))), port_result::SetStateFailed,
     "parity"},
    {"OtherStopBits", Answering({4, 2}, Send(ComPortSb({104, 1}))), port_result::SetStateFailed,
     "stop bits"},
    {"FlowControlKept", Answering({5, 1}, Send(ComPortSb({105, 3}))), port_result::SetStateFailed,
     "flow control"},
    {"DtrRefused", Answering({5, 8}, Send(ComPortSb({105, 9}))), port_result::SetStateFailed,
     "DTR"},
    {"SpeedNeverConfirmed", Answering({1, 0, 0, 0x25, 0x80}, Nothing()),
     port_result::SetStateFailed, "did not confirm the speed"},
    {"ComPortOptionRefused", Refusing({0xFF, 0xFE, 44}), port_result::SetStateFailed,
     "COM-PORT-OPTION"},
    {"BinaryRefused", Refusing({0xFF, 0xFC, 0}), port_result::SetStateFailed, "binary"},
    {"SaysNothing", Silent(), port_result::SetStateFailed, "RFC 2217 server"},
};

// NetworkPort already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ServerRefusal : public NetworkPort, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ServerRefusal, FailsTheOpenBeforeAnyData) {
    Serve(GetParam().script);
    const auto t0 = SteadyTime::now();
    EXPECT_EQ(Open(), GetParam().result);
    EXPECT_LT(SteadyTime::now() - t0, kNoHang);
    EXPECT_EQ(handle, InvalidPortHandle);
    EXPECT_NE(port.OpenError(kPort).find(GetParam().reason), std::string::npos)
        << port.OpenError(kPort);
    EXPECT_NE(port.OpenError(kPort).find(server->Address().substr(10)), std::string::npos)
        << port.OpenError(kPort);
    // Without this wait, a data byte still under way could be missed by the check below.
    server->WaitForEnd();
    EXPECT_TRUE(server->Data().empty());
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerRefusal, ::testing::ValuesIn(kRefusalCases), NameByName());

TEST_F(NetworkPort, ServerClosingBeforeTheLineIsSetReadsAsPortInUse) {
    ServerScript s;
    // The first command already ends the connection, with no bytes sent. The open tells this from
    // a refused setting: Busy, not SetStateFailed.
    s.answer = [](const Bytes&) { return Send({}, ServerAction::End::Close); };
    Serve(s);
    EXPECT_EQ(Open(), port_result::Busy);
    EXPECT_NE(port.OpenError(kPort).find("closed the connection"), std::string::npos)
        << port.OpenError(kPort);
    server->WaitForEnd();
    EXPECT_TRUE(server->Data().empty());
}

TEST_F(NetworkPort, ModemLinesLeftUnansweredAsBySer2netOnAPseudoTerminal) {
    ServerScript s;
    s.answer = [](const Bytes& p) {
        // Only the DTR and RTS commands go unanswered. The query after them is still confirmed,
        // and the open has to succeed on that.
        return p == Bytes{5, 8} || p == Bytes{5, 11} ? Nothing() : Confirm(p);
    };
    Serve(s);
    OpenOrFail();
    Close();
}

TEST_F(NetworkPort, ConnectionRefusedIsAMissingPort) {
    port.Map(kPort, "rfc2217://127.0.0.1:" + std::to_string(ClosedLoopbackPort()));
    EXPECT_EQ(Open(), port_result::NoSuchPort);
    EXPECT_NE(port.OpenError(kPort).find("refused"), std::string::npos) << port.OpenError(kPort);
}

TEST_F(NetworkPort, UnreadableAddressIsAMissingPort) {
    port.Map(kPort, "rfc2217://127.0.0.1");
    // The unreadable text shows only at the open; Map reports nothing here.
    EXPECT_EQ(Open(), port_result::NoSuchPort);
    EXPECT_NE(port.OpenError(kPort).find("TCP port"), std::string::npos) << port.OpenError(kPort);
}

TEST_F(NetworkPort, OtherNumbersAreMissingAndTouchNothing) {
    Serve({});
    for (int n = 1; n <= 16; ++n) {
        if (n == kPort) continue;
        PortResult result = 0xEE;
        PortHandle h = 123;
        port.OpenPort(n, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, h);
        EXPECT_EQ(result, port_result::NoSuchPort) << n;
        EXPECT_EQ(h, InvalidPortHandle) << n;
    }
    // The numbers without a mapping must fail without a connection to the server mapped at kPort.
    EXPECT_EQ(server->Connections(), 0);
}

TEST_F(NetworkPort, GreetingBeforeNegotiationIsDropped) {
    ServerScript s;
    // The trailing 0xFF 0xFF is an escaped data byte, so the greeting holds data in Telnet form as
    // well as plain text, and both have to go.
    s.greeting = {'s', 'e', 'r', '2', 'n', 'e', 't', '\r', '\n', 0xFF, 0xFF};
    s.onData = [](const Bytes&) { return Send({0x55}); };
    Serve(s);
    OpenOrFail();
    ASSERT_TRUE(port.SetReadTimeout(handle, 300));
    // Reading nothing shows the greeting is gone; the 0x55 that follows the request shows that
    // later data still comes through.
    EXPECT_EQ(ReadAll(), Bytes{});
    port.WriteBlock(handle, Bytes{0x01}.data(), 1);
    EXPECT_EQ(ReadAll(), Bytes{0x55});
    Close();
}

// Replies with Telnet sequences between their data bytes: the data alone
// arrives, and option talk is answered. The client sends one request byte per
// reply and reads all there is after each.
struct StreamCase {
    const char* name;
    std::vector<Bytes> replies;  // as the server sends them, one per request byte
    Bytes data;                  // what the client reads
    Bytes wire;                  // what the server receives after the open
};

// In OptionTalkMidStream, DO 1 is answered with WONT 1 (0xFF 0xFC 0x01) and WILL 1 with DONT 1
// (0xFF 0xFE 0x01), while WILL 0 gets no answer because binary is already agreed. The last case
// cuts a notification after its first 0xFF, so the decoder has to keep its state from one read to
// the next.
const StreamCase kStreamCases[] = {
    {"NotificationsBetweenData",
     {Concat({{0x30}, ComPortSb({106, 0x60}), {0x31}, ComPortSb({107, 0xB0}), {0x32}})},
     {0x30, 0x31, 0x32},
     {0x01}},
    {"NopBetweenData", {{0x30, 0xFF, 0xF1, 0x31, 0xFF, 0xF1}}, {0x30, 0x31}, {0x01}},
    {"OptionTalkMidStream",
     {{0x30, 0xFF, 0xFD, 0x01, 0x31, 0xFF, 0xFB, 0x01, 0xFF, 0xFB, 0x00, 0x32}},
     {0x30, 0x31, 0x32},
     {0x01, 0xFF, 0xFC, 0x01, 0xFF, 0xFE, 0x01}},
    {"FfDoubledByTheServer",
     {{0xFF, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0xFF}},
     {0xFF, 0x01, 0xFF, 0xFF},
     {0x01}},
    {"SequenceSplitBetweenReplies",
     {{0x30, 0xFF}, {0xFA, 0x2C, 0x6A, 0x00, 0xFF, 0xF0, 0x31}},
     {0x30, 0x31},
     {0x01, 0x02}},
};

class ServerStream : public NetworkPort, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(ServerStream, DeliversTheDataAlone) {
    const StreamCase c = GetParam();
    ServerScript s;
    s.onData = [c](const Bytes& data) {
        // The length of the data picks the reply: one byte gives replies[0], two give replies[1].
        // Past the end of the list the server stays silent, which also keeps the index in range.
        return data.size() <= c.replies.size() ? Send(c.replies[data.size() - 1]) : Nothing();
    };
    Serve(s);
    OpenOrFail();
    ASSERT_TRUE(port.SetReadTimeout(handle, 300));
    // Marks where the open's negotiation ends in the record, so that c.wire lists only what comes
    // later.
    const std::size_t before = server->Raw().size();
    Bytes got;
    for (std::size_t i = 0; i < c.replies.size(); ++i) {
        const std::uint8_t request = static_cast<std::uint8_t>(i + 1);
        port.WriteBlock(handle, &request, 1);
        // Reads until silence before the next request, so the replies arrive one by one and a
        // split sequence really spans two reads.
        const Bytes part = ReadAll();
        got.insert(got.end(), part.begin(), part.end());
    }
    EXPECT_EQ(got, c.data);
    Close();
    const Bytes raw = server->Raw();
    EXPECT_EQ(Bytes(raw.begin() + static_cast<std::ptrdiff_t>(before), raw.end()), c.wire);
}

INSTANTIATE_TEST_SUITE_P(Replies, ServerStream, ::testing::ValuesIn(kStreamCases), NameByName());

TEST_F(NetworkPort, FfIsDoubledOnTheWayOut) {
    Serve({});
    OpenOrFail();
    const std::size_t before = server->Raw().size();
    // The block's five bytes become eight on the wire, as its three 0xFF are doubled. The carriage
    // return stays single, with no NUL added after it.
    const Bytes data{0xFF, 0x00, 0xFF, 0xFF, 0x0D};
    port.WriteBlock(handle, data.data(), data.size());
    PortResult r = 0xEE;
    port.WriteByte(handle, 0xFF, r);
    EXPECT_EQ(r, port_result::Ok);
    // The block, the single byte and the byte sent ahead are three ways out, and each has to do
    // the doubling: 8 + 2 + 2 bytes.
    EXPECT_TRUE(port.SendAhead(handle, 0xFF));
    Close();
    const Bytes raw = server->Raw();
    EXPECT_EQ(Bytes(raw.begin() + static_cast<std::ptrdiff_t>(before), raw.end()),
              (Bytes{0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(server->Data(), (Bytes{0xFF, 0x00, 0xFF, 0xFF, 0x0D, 0xFF, 0xFF}));
}

// The server ends the connection in the middle of a reply: the bytes before
// arrive, then every transfer fails at once, long before the read time-out.
struct EndCase {
    const char* name;
    ServerAction::End end;
};

const EndCase kEndCases[] = {{"Closed", ServerAction::End::Close},
                             {"Reset", ServerAction::End::Reset}};

class ServerEnds : public NetworkPort, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ServerEnds, MidTransferFailsAtOnce) {
    const ServerAction::End end = GetParam().end;
    ServerScript s;
    s.onData = [end](const Bytes&) { return Send({0x30, 0x31}, end); };
    Serve(s);
    OpenOrFail();
    // Longer than kNoHang, so a read that waited out its time-out would fail the time check below.
    ASSERT_TRUE(port.SetReadTimeout(handle, 30000));
    port.WriteBlock(handle, Bytes{0x01}.data(), 1);
    const auto t0 = SteadyTime::now();
    PortResult last = 0;
    const Bytes got = ReadAll(last);
    EXPECT_EQ(last, port_result::CallFailed);
    EXPECT_LT(SteadyTime::now() - t0, kNoHang);
    // A reset may discard bytes that have arrived but were not yet read, so only an orderly close
    // promises the whole reply.
    if (end == ServerAction::End::Close) {
        EXPECT_EQ(got, (Bytes{0x30, 0x31}));
    }
    // The failure has to last: later reads, writes and sends ahead fail too. Purge and close give
    // no result, so they are only called to see that they return.
    std::uint8_t b = 0;
    port.ReadByte(handle, b, last);
    EXPECT_EQ(last, port_result::CallFailed);
    port.WriteByte(handle, 0x02, last);
    EXPECT_EQ(last, port_result::CallFailed);
    EXPECT_FALSE(port.SendAhead(handle, 0x00));
    port.PurgeRx(handle);
    port.ClosePort(handle);
}

INSTANTIATE_TEST_SUITE_P(Ends, ServerEnds, ::testing::ValuesIn(kEndCases), NameByName());

// A server that takes nothing: once the connection's buffers are full, a
// write gives up after its wait, and the connection is given up with it.
TEST_F(NetworkPort, WriteGivesUpWhenTheServerTakesNothing) {
    ServerScript s;
    s.stopReadingAfterPurge = true;
    Serve(s);
    OpenOrFail();
    // One MiB per block and at most 256 blocks, to fill the connection's buffers on both sides.
    const Bytes block(std::size_t{1} << 20, 0x55);
    const auto t0 = SteadyTime::now();
    PortResult r = port_result::Ok;
    for (int i = 0; i < 256 && r == port_result::Ok; ++i) {
        port.WriteBlock(handle, block.data(), block.size());
        // WriteBlock gives no result, so a single byte after it shows whether the connection still
        // takes data.
        port.WriteByte(handle, 0x55, r);
    }
    // 7 when this write's wait ran out, 6 when the block's before it did.
    EXPECT_TRUE(r == port_result::NothingMoved || r == port_result::CallFailed) << int{r};
    EXPECT_LT(SteadyTime::now() - t0, kNoHang);
    // Once a write has given up, the connection counts as lost, and the next write reports
    // CallFailed.
    port.WriteByte(handle, 0x55, r);
    EXPECT_EQ(r, port_result::CallFailed);
    port.ClosePort(handle);
}

TEST_F(NetworkPort, ReadWaitsForItsTimeOutWhenNothingComes) {
    Serve({});
    OpenOrFail();
    ASSERT_TRUE(port.SetReadTimeout(handle, 300));
    const auto t0 = SteadyTime::now();
    std::uint8_t b = 0;
    PortResult r = 0xEE;
    port.ReadByte(handle, b, r);
    const auto waited = SteadyTime::now() - t0;
    EXPECT_EQ(r, port_result::NothingMoved);
    // The bound lies 50 ms under the time-out, leaving room for coarse timers.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, kNoHang);
    Close();
}

// The purge drops what the server sent before its acknowledgement and keeps
// what follows it.
TEST_F(NetworkPort, PurgeDropsWhatCameBeforeItsAcknowledgement) {
    ServerScript s;
    s.answer = [](const Bytes& p) {
        // Only the purge of PurgeRx, {12, 1}, gets this answer; the open's {12, 3} is confirmed as
        // usual. 0x41 and 0x42 come before the acknowledgement {112, 1}, 0x43 after it.
        if (p == Bytes{12, 1}) return Send(Concat({{0x41, 0x42}, ComPortSb({112, 1}), {0x43}}));
        return Confirm(p);
    };
    s.onData = [](const Bytes&) { return Send({0x30, 0x31}); };
    Serve(s);
    OpenOrFail();
    ASSERT_TRUE(port.SetReadTimeout(handle, 300));
    port.WriteBlock(handle, Bytes{0x01}.data(), 1);
    // The reply has arrived once a byte of it can be read; the rest is
    // dropped with the purge.
    std::uint8_t b = 0;
    PortResult r = 0xEE;
    port.ReadByte(handle, b, r);
    ASSERT_EQ(r, port_result::Ok);
    port.PurgeRx(handle);
    // The read above took 0x30. The purge drops 0x31, 0x41 and 0x42, and leaves 0x43.
    EXPECT_EQ(ReadAll(), Bytes{0x43});
    Close();
    const auto items = SettingsAndData();
    EXPECT_EQ(items.back(), (ClientItem{ClientItem::Kind::Subnegotiation, {12, 1}}));
}

TEST_F(NetworkPort, ServerThatNeverAcknowledgesAPurgeIsWaitedForOnce) {
    ServerScript s;
    // Matches on the command byte alone, so the open's purge and the later ones all stay
    // unanswered.
    s.answer = [](const Bytes& p) { return p[0] == 12 ? Nothing() : Confirm(p); };
    Serve(s);
    OpenOrFail();  // waits for the purge of the open once
    const auto t0 = SteadyTime::now();
    port.PurgeRx(handle);
    port.PurgeRx(handle);
    // Both purges together take less than one acknowledgement wait, so neither of them waited.
    EXPECT_LT(SteadyTime::now() - t0, std::chrono::milliseconds(Rfc2217PortOps::kPurgeAckWaitMs));
    Close();
    const auto items = SettingsAndData();
    ASSERT_GE(items.size(), 3u);
    // The last but one item is already a {12, 1}, which shows that both purges were still sent;
    // with only one, the open's {12, 3} would stand here.
    EXPECT_EQ(items[items.size() - 2], (ClientItem{ClientItem::Kind::Subnegotiation, {12, 1}}));
}

TEST_F(NetworkPort, ClosedHandlesAreRefused) {
    Serve({});
    OpenOrFail();
    // Kept aside because Close resets the fixture's handle.
    const PortHandle was = handle;
    Close();
    PortResult r = 0xEE;
    std::uint8_t b = 0;
    port.ReadByte(was, b, r);
    EXPECT_EQ(r, port_result::CallFailed);
    port.WriteByte(was, 0x00, r);
    EXPECT_EQ(r, port_result::CallFailed);
    EXPECT_FALSE(port.SetReadTimeout(was, 100));
    // Closing a second time gives no result to check; the call only has to return.
    port.ClosePort(was);
}

}  // namespace
}  // namespace varnok::test
