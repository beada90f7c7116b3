// Writes the seed corpus of every fuzz target: sound loads of each kind and a
// few typical faults, in each target's input layout. The seeds are kept in
// the repository; run this again after changing a layout:
//
//   make_fuzz_seeds fuzz/corpus
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"

using Bytes = std::vector<std::uint8_t>;
namespace sim = varnok::sim;

namespace {

// Inverse of FuzzInput::Chunk: {0x55, 0x30} becomes 02 55 30, and an empty b becomes the single
// byte 0. b may hold at most 255 bytes; at 256 the length byte would wrap to 0 and the target
// would read the content as the next fields.
Bytes Chunk(const Bytes& b) {
    Bytes out{static_cast<std::uint8_t>(b.size())};
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Puts nothing between the parts, so their order and sizes must match the target's reads exactly;
// one byte too many shifts every later field.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

sim::FlowMeter Meter(std::uint8_t type, std::uint8_t version, std::array<std::uint8_t, 4> serial) {
    sim::MeterConfig c;
    c.type = type;
    c.version = version;
    c.serial = serial;
    return sim::FlowMeter(c);
}

Bytes Identification(std::uint8_t type, std::uint8_t version, std::array<std::uint8_t, 4> serial) {
    return Meter(type, version, serial).IdentificationReply();
}

Bytes Network(std::uint8_t type, std::uint8_t version, std::array<std::uint8_t, 4> serial) {
    return Meter(type, version, serial).NetworkReply();
}

Bytes State(std::uint8_t scale) {
    sim::MeterConfig c;
    c.scale = scale;
    return sim::FlowMeter(c).StateReply();
}

// Changes the high byte of the check code and leaves length and content alone, so the reply fails
// on its code and not for being short. b must not be empty.
Bytes Spoiled(Bytes b) {
    b[b.size() - 1] ^= 0x5A;
    return b;
}

Bytes TableFile(std::uint8_t type, std::array<std::uint8_t, 4> serial, std::uint8_t scale) {
    sim::TableFileRecipe want;
    want.type = type;
    want.serial = serial;
    want.scale = scale;
    return sim::MakeTableFile(want);
}

Bytes ParamFile(std::uint8_t deviceCode, std::uint8_t interfaceByte, std::uint8_t serialSwitch) {
    sim::ParamFileRecipe want;
    want.deviceCode = deviceCode;
    want.interfaceByte = interfaceByte;
    want.serialSwitch = serialSwitch;
    return sim::MakeParamFile(want);
}

// The low digits of the bytes spell the number, 9, 0, 1, 2. Type 8 reads the first two bytes as
// binary instead: 0x39 + 256 * 0x30 = 12345.
const std::array<std::uint8_t, 4> kSerial9012{0x39, 0x30, 0x31, 0x32};
const std::array<std::uint8_t, 4> kSerial6217{0x36, 0x32, 0x31, 0x37};
const std::array<std::uint8_t, 4> kNoSerial{0, 0, 0, 0};

void Write(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    sim::WriteFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds CORPUS_DIR\n";
        return 2;
    }
    const std::filesystem::path root = argv[1];

    const auto id = root / "identification_fuzz";
    Write(id, "table-meter-port1",
          Join({{0}, Chunk(Identification(7, 41, kSerial9012)), Chunk({})}));
    // The port is 1 + 4 % 16 = 5. The empty first answer leaves discovery to the network probe,
    // and 35 is the lowest version accepted for type 5.
    Write(id, "network-param-meter-port5",
          Join({{4}, Chunk({}), Chunk(Network(5, 35, kSerial6217))}));
    Write(
        id, "both-probes-port16",
        Join({{15}, Chunk(Identification(0, 102, kNoSerial)), Chunk(Network(0, 102, kNoSerial))}));
    Write(id, "bad-check-codes",
          Join({{2},
                Chunk(Spoiled(Identification(8, 30, kSerial9012))),
                Chunk(Spoiled(Network(6, 21, kSerial6217)))}));
    // A table instrument found by the network probe must end unconnected, with the text that asks
    // for point-to-point.
    Write(id, "table-meter-on-network", Join({{1}, Chunk({}), Chunk(Network(7, 41, kSerial9012))}));
    // Two bytes follow a sound 8-byte reply; the check code is taken over the first 8, so the
    // instrument must still be found.
    Write(
        id, "long-reply",
        Join({{3}, Chunk(Join({Identification(16, 120, kSerial6217), {0x55, 0x30}})), Chunk({})}));

    // Type index (1, 2, 7, 8, 9), version, flags, file scale, answers, reply.
    const auto state = root / "state_reply_fuzz";
    Write(state, "same-scale", Join({{2, 41, 0, 0, 0}, Chunk(State(0))}));
    Write(state, "scale-question-yes", Join({{0, 40, 0, 3, 0}, Chunk(State(2))}));
    // Answers 0x05 is 01 01 in bit pairs from the low end: No to the first two questions, then
    // Yes. The scales differ, 0 in the file and 2 in the reply.
    Write(state, "counter-overflow", Join({{3, 26, 0, 0, 0x05}, Chunk(State(2))}));
    Write(state, "flagged-state-request", Join({{3, 20, 4, 1, 0}, Chunk(State(1))}));
    // Named because begin() in the slice below must come from one vector; two State(0) calls would
    // give iterators into different ones. Seven bytes is under the 11 the target needs, so the
    // load ends as a lost link.
    const Bytes sound = State(0);
    Write(state, "short-reply",
          Join({{2, 41, 0, 0, 0}, Chunk(Bytes(sound.begin(), sound.begin() + 7))}));
    Write(state, "bad-check-code", Join({{4, 50, 0, 0, 0}, Chunk(Spoiled(State(0)))}));
    Write(state, "extra-bytes", Join({{2, 41, 0, 0, 0}, Chunk(Join({State(0), {0x3F}}))}));

    // Load (table, point-to-point parameters, network parameters), start and final answers.
    const auto replies = root / "start_final_reply_fuzz";
    Write(replies, "table-accepted", Join({{0}, Chunk({0x55}), Chunk({0x30})}));
    Write(replies, "param-accepted", Join({{1}, Chunk({0x55}), Chunk({0x30})}));
    Write(replies, "network-refused", Join({{2}, Chunk({0x55}), Chunk({0x3F})}));
    Write(replies, "not-ready", Join({{0}, Chunk({0x3F}), Chunk({})}));
    // The 0x30 arrives with the start answer, before any data, so it must not count as acceptance;
    // the 0x3F after the data decides.
    Write(replies, "extra-after-start", Join({{1}, Chunk({0x55, 0x30}), Chunk({0x3F})}));

    // Type index, version, serial flag, instrument scale, answers, file.
    const auto table = root / "table_file_fuzz";
    // The file has no length byte in front: the target takes it with Rest(), and its 276 bytes
    // would not fit one.
    Write(table, "type7", Join({{2, 41, 0, 0, 0}, TableFile(7, kSerial9012, 0)}));
    Write(table, "type1-file-rewritten-for-type7",
          Join({{2, 41, 1, 0, 0}, TableFile(1, kNoSerial, 0)}));
    Write(table, "type1-short-image", Join({{0, 70, 0, 0, 0}, TableFile(1, kSerial9012, 0)}));
    Write(table, "type2", Join({{1, 10, 0, 5, 0}, TableFile(2, kSerial9012, 0)}));
    Write(table, "scale-differs", Join({{3, 30, 0, 4, 0x01}, TableFile(8, kSerial9012, 2)}));
    Write(table, "wrong-size", Join({{2, 41, 0, 0, 0}, ParamFile(1, 0, 0)}));

    // Type index and protocol, version, serial mode, answers, file.
    const auto param = root / "param_file_fuzz";
    Write(param, "type5-point-to-point", Join({{1, 0, 0, 0}, ParamFile(1, 0, 0)}));
    // 6 % 5 = 1 picks type 5 and 6 / 5 = 1 picks the network protocol.
    Write(param, "type5-network", Join({{6, 0, 0, 0}, ParamFile(2, 1, 0)}));
    Write(param, "type0-no-serial", Join({{0, 0, 1, 0}, ParamFile(0, 0, 0)}));
    Write(param, "type16-interface-off", Join({{4, 0, 0, 0x02}, ParamFile(4, 2, 0)}));
    // Serial mode 2 makes the target read four serial bytes, here 1 to 4, before the answers, so
    // this header is four bytes longer than the others.
    Write(param, "type6-untied", Join({{3, 0, 2, 1, 2, 3, 4, 0}, ParamFile(3, 0, 1)}));
    Write(param, "wrong-size", Join({{1, 0, 0, 0}, TableFile(7, kSerial9012, 0)}));

    // A network serial server's side of the connection, in pieces.
    const auto server = root / "server_stream_fuzz";
    const Bytes greeting{0xFF, 0xFB, 0x03, 0xFF, 0xFD, 0x03, 0xFF, 0xFB, 0x01, 0xFF, 0xFE,
                         0x01, 0xFF, 0xFD, 0x00, 0xFF, 0xFB, 0x00, 0xFF, 0xFD, 0x2C};
    // Wraps a payload as a Telnet subnegotiation of option 0x2C. A 0xFF inside is doubled, or the
    // decoder would take it for the start of a command and lose the end of the block.
    const auto sb = [](Bytes payload) {
        Bytes out{0xFF, 0xFA, 0x2C};
        for (const std::uint8_t b : payload) {
            out.push_back(b);
            if (b == 0xFF) out.push_back(0xFF);
        }
        out.insert(out.end(), {0xFF, 0xF0});
        return out;
    };
    // The speed goes high byte first: 0x2580 is 9600.
    const Bytes confirmed = Join({sb({101, 0, 0, 0x25, 0x80}), sb({102, 8}), sb({103, 1}),
                                  sb({104, 2}), sb({105, 1}), sb({105, 1})});
    // The doubled 0xFF is one data byte, so the client should read 55 FF 30. The empty last piece
    // is a time-out, after which the connection reads as closed.
    Write(server, "ser2net",
          Join({Chunk(greeting), Chunk(sb({107, 0})), Chunk(confirmed), Chunk(sb({112, 3})),
                Chunk({0x55, 0xFF, 0xFF, 0x30}), Chunk({})}));
    // Data comes before the negotiation and again around commands: without them the last piece
    // holds 30 31 32.
    Write(
        server, "talk-between-data",
        Join({Chunk(Join({{'h', 'i'}, greeting})), Chunk(confirmed), Chunk(sb({112, 3})),
              Chunk(Join({{0x30}, sb({106, 0x60}), {0x31, 0xFF, 0xF1, 0xFF, 0xFD, 0x01, 0x32}}))}));
    // The server answers with 0x12C0, 4800, in place of the 9600 confirmed above.
    Write(server, "other-speed",
          Join({Chunk(greeting), Chunk(Join({sb({101, 0, 0, 0x12, 0xC0}), sb({102, 8})}))}));
    Write(server, "com-port-refused", Join({Chunk({0xFF, 0xFB, 0x00, 0xFF, 0xFE, 0x2C})}));
    Write(server, "silent", Join({Chunk({}), Chunk({}), Chunk({})}));
    return 0;
}
