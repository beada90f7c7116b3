// Parameter loads of any file content into a parameter instrument that
// behaves, over either protocol.
//
// Input: the instrument (type and protocol, version, serial number), the
// answers to the questions, then the file's bytes.
#include "FuzzHarness.h"
#include "sim/FlowMeter.h"
#include "sim/ImageChecks.h"

namespace varnok::fuzz {
namespace {

const std::uint8_t kParamTypes[] = {0, 5, 6, 11, 16};

std::uint8_t ExpectedType(std::uint8_t deviceCode) {
    switch (deviceCode) {
        case 0: return 0;
        case 1:
        case 2: return 5;
        case 3: return 6;
        case 4: return 16;
        default: return 255;
    }
}

void Run(FuzzInput& in) {
    const std::uint8_t pick = in.Byte();
    sim::MeterConfig config;
    config.type = kParamTypes[pick % 5];
    const bool network = (pick / 5) % 2 != 0;
    config.answersPointToPoint = !network;
    config.answersNetwork = network;
    config.version = static_cast<std::uint8_t>(0x80 | in.Byte());  // new enough for every type
    const std::uint8_t serialMode = in.Byte() % 3;
    if (serialMode == 0) config.serial = {0x36, 0x32, 0x31, 0x37};
    if (serialMode == 1) config.serial = {0, 0, 0, 0};
    if (serialMode == 2) config.serial = {in.Byte(), in.Byte(), in.Byte(), in.Byte()};
    const std::uint8_t answers = in.Byte();
    const Bytes file = in.Rest();

    LoadFile::Get().Write(file);
    sim::FlowMeter meter(config);
    sim::SimLine line;
    line.Attach(1, meter);
    FuzzUi ui(LoadFile::Get().Path(), answers);
    Loader loader(line, ui, line);
    loader.Connection();
    FUZZ_CHECK(loader.Link().Connected);
    meter.ClearRecords();

    loader.btnLoadClick();

    CheckLoadEnded(loader, ui, line);
    FUZZ_CHECK(LoadFile::Get().Read() == file);  // a parameter load never writes its file
    const auto exchanges = meter.ExchangeKinds();
    const bool started = !exchanges.empty();

    if (file.size() != 50) {
        FUZZ_CHECK(ui.text == kTextWrongSize && !started);
        return;
    }
    if (!sim::ParamCodeAOk(file) || !sim::ParamCodeBOk(file)) {
        FUZZ_CHECK(ui.text == kTextParamFileCorrupt && !started);
        return;
    }
    if (ExpectedType(file[21]) != config.type) {
        FUZZ_CHECK(ui.text == kTextTypeMismatch && !started);
        return;
    }
    FUZZ_CHECK(meter.Images().size() <= 1);
    if (ui.text == kTextDone) {
        FUZZ_CHECK(meter.Images().size() == 1 && meter.Images()[0].bytes == file);
        FUZZ_CHECK(meter.Images()[0].checkCodesOk);
    } else {
        FUZZ_CHECK(ui.text == kTextSerialMismatch || ui.text == kTextCancelled);
        FUZZ_CHECK(!started);
    }
}

}  // namespace
}  // namespace varnok::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnok::fuzz::FuzzInput in(data, size);
    varnok::fuzz::Run(in);
    return 0;
}
