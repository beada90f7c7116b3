// How each way a connection can fail reads as an open result and a reason,
// with socket calls that fail as told.
#include <gtest/gtest.h>

#include "device/Clock.h"
#include "device/PortResult.h"
#include "network/Rfc2217PortOps.h"
#include "network/SocketOps.h"
#include "support/CaseNames.h"

namespace varnok::test {
namespace {

using namespace network;

// Checks how a port open turns a failed connect into a result, an invalid handle and a worded
// reason. These sockets return one preset result from Connect and note what was asked; the other
// calls are only counted. Each case maps port 2 to an IPv6 address, opens it, and then reads the
// reason back with OpenError under the same number.
class FailingSockets final : public SocketOps {
public:
    explicit FailingSockets(ConnectResult result) : result_(std::move(result)) {}
    ConnectResult Connect(const std::string& host, std::uint16_t port, std::uint32_t ms) override {
        asked = host + ":" + std::to_string(port) + " within " + std::to_string(ms);
        return result_;
    }
    IoOutcome SendAll(SocketHandle, const std::uint8_t*, std::size_t, std::uint32_t) override {
        ++calls;
        return IoOutcome::Failed;
    }
    IoOutcome Receive(SocketHandle, std::uint8_t*, std::size_t, std::size_t& received,
                      std::uint32_t) override {
        ++calls;
        // Set even on failure, so the caller never reads a stale count.
        received = 0;
        return IoOutcome::Failed;
    }
    void Close(SocketHandle) override { ++calls; }

    std::string asked;
    // Connect is left out of this count, so zero means that nothing followed the connection
    // attempt.
    int calls = 0;

private:
    ConnectResult result_;
};

struct ConnectCase {
    const char* name;
    ConnectResult connect;
    PortResult result;
    const char* reason;
};

// An unknown host and a refusal read as a missing port, a time-out and other failures as a failed
// open. The time-out's own text is not looked for; its reason gives the wait instead, 5000 ms as
// "5 s".
const ConnectCase kConnectCases[] = {
    {"UnknownHost",
     {ConnectOutcome::UnknownHost, kNoSocket, "Name or service not known"},
     port_result::NoSuchPort,
     "the host is unknown (Name or service not known)"},
    {"Refused",
     {ConnectOutcome::Refused, kNoSocket, "Connection refused"},
     port_result::NoSuchPort,
     "refused"},
    {"TimedOut",
     {ConnectOutcome::TimedOut, kNoSocket, "no answer"},
     port_result::OpenFailed,
     "did not answer within 5 s"},
    {"Failed",
     {ConnectOutcome::Failed, kNoSocket, "Network is unreachable"},
     port_result::OpenFailed,
     "the connection failed (Network is unreachable)"},
};

class ConnectFailure : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectFailure, GivesItsResultAndReason) {
    FailingSockets sockets(GetParam().connect);
    SteadyClock clock;
    Rfc2217PortOps port(sockets, clock);
    port.Map(2, "rfc2217://[fe80::7]:2217");
    // Preset, so that the checks below see what OpenPort wrote and not a default.
    PortResult result = 0xEE;
    PortHandle handle = 99;
    port.OpenPort(2, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    EXPECT_EQ(result, GetParam().result);
    EXPECT_EQ(handle, InvalidPortHandle);
    // The brackets belong to the address text only: the host reaches Connect as fe80::7, without
    // them.
    EXPECT_EQ(sockets.asked, "fe80::7:2217 within 5000");
    EXPECT_EQ(sockets.calls, 0);  // nothing sent, nothing to close
    const std::string why = port.OpenError(2);
    // rfind from position 0 is a test for a prefix: the reason opens with the mapped address,
    // brackets included.
    EXPECT_EQ(why.rfind("rfc2217://[fe80::7]:2217: ", 0), 0u) << why;
    EXPECT_NE(why.find(GetParam().reason), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(Outcomes, ConnectFailure, ::testing::ValuesIn(kConnectCases),
                         NameByName());

}  // namespace
}  // namespace varnok::test
