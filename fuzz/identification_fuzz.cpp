// Discovery against whatever an instrument may answer to the two
// identification probes: any bytes, of any length, on any port.
//
// Input: a byte that picks the port (1 to 16), then the answer to the
// point-to-point probe and the answer to the network probe, each as a length
// byte followed by its bytes.
#include "FuzzHarness.h"
#include "sim/FlowMeter.h"

namespace varnok::fuzz {
namespace {

struct Expected {
    bool found = false;  // a valid reply to one of the probes
    int probe = 3;
    Bytes reply;
};

Expected Judge(const Bytes& pointToPoint, const Bytes& network) {
    if (ReplyValid(pointToPoint, 8))
        return {true, 1, Bytes(pointToPoint.begin(), pointToPoint.begin() + 8)};
    if (ReplyValid(network, 11)) return {true, 2, Bytes(network.begin(), network.begin() + 11)};
    return {};
}

bool TableType(std::uint8_t t) { return t == 1 || t == 2 || t == 7 || t == 8 || t == 9; }

bool ParamType(std::uint8_t t, std::uint8_t v) {
    return ((t == 0 || t == 16) && v >= 102) || ((t == 5 || t == 11) && v >= 35) ||
           (t == 6 && v >= 21);
}

void Run(FuzzInput& in) {
    const int portNo = 1 + in.Byte() % 16;
    const Bytes pointToPoint = in.Chunk();
    const Bytes network = in.Chunk();

    sim::MeterConfig config;
    config.answersNetwork = true;
    config.answerOverride[sim::Exchange::Identify] = pointToPoint;
    config.answerOverride[sim::Exchange::NetworkIdentify] = network;
    sim::FlowMeter meter(config);
    sim::SimLine line;
    line.Attach(portNo, meter);
    FuzzUi ui("", 0);
    Loader loader(line, ui, line);

    loader.Connection();

    const DeviceLink& link = loader.Link();
    const Expected want = Judge(pointToPoint, network);
    FUZZ_CHECK(line.Violations().empty());
    FUZZ_CHECK(!ui.busy);
    FUZZ_CHECK(link.Connected == line.IsAnyPortOpen());
    FUZZ_CHECK(link.Connected == link.PortOpen);
    FUZZ_CHECK(link.Connected == ui.loadEnabled);

    if (!want.found) {
        FUZZ_CHECK(!link.Connected);
        FUZZ_CHECK(ui.text == kTextNotConnected);
        FUZZ_CHECK(ui.colour == StatusColour::Red);
        return;
    }

    // Byte k of the reply (counted from 1) is at index k-1: with N bytes, the
    // type is byte N-7, the version N-6 and the serial bytes N-5 to N-2.
    const std::size_t n = want.reply.size();
    const std::uint8_t type = want.reply[n - 8];
    const std::uint8_t version = want.reply[n - 7];
    FUZZ_CHECK(link.ProbeNo == want.probe);
    FUZZ_CHECK(link.DevType == type);
    FUZZ_CHECK(link.DevVersion == version);
    FUZZ_CHECK(std::equal(want.reply.begin(), want.reply.end(), link.RxBuf.begin()));

    const Bytes serial(want.reply.end() - 6, want.reply.end() - 2);
    const bool blank =
        std::all_of(serial.begin(), serial.end(), [](std::uint8_t b) { return b == 0; }) ||
        std::all_of(serial.begin(), serial.end(), [](std::uint8_t b) { return b == 0xFF; });
    if (!blank) {
        const unsigned decimal = (serial[0] & 0x0Fu) * 1000 + (serial[1] & 0x0Fu) * 100 +
                                 (serial[2] & 0x0Fu) * 10 + (serial[3] & 0x0Fu);
        const unsigned twoBytes = serial[0] + 256u * serial[1];
        const unsigned number = (serial[2] == 0 || type == 8) ? twoBytes : decimal;
        FUZZ_CHECK(link.DevSerial == number);
        FUZZ_CHECK(link.SerialKnown == !(type == 0 && number == 6217));
    } else {
        FUZZ_CHECK(!link.SerialKnown);
    }

    const bool table = TableType(type);
    const bool param = ParamType(type, version);
    FUZZ_CHECK(link.TableCapable == table);
    FUZZ_CHECK(link.ParamCapable == param);
    if (!table && !param) {
        FUZZ_CHECK(!link.Connected && ui.text == kTextNotSupported &&
                   ui.colour == StatusColour::Red);
    } else if (table && want.probe == 2) {
        FUZZ_CHECK(!link.Connected && ui.text == kTextNeedPointToPoint &&
                   ui.colour == StatusColour::Red);
    } else {
        FUZZ_CHECK(link.Connected && ui.text == kTextConnected && ui.colour == StatusColour::Navy);
        FUZZ_CHECK(line.OpenPortNo() == portNo);
        loader.ReleasePort();
        FUZZ_CHECK(!line.IsAnyPortOpen());
    }
}

}  // namespace
}  // namespace varnok::fuzz

VARNOK_FUZZ_TARGET(varnok::fuzz::Run)
