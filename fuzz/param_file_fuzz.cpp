// Parameter loads of any file content into a parameter instrument that
// behaves, over either protocol.
//
// Input: the instrument (type and protocol, version, serial number), the
// answers to the questions, then the file's bytes.
#include "FuzzHarness.h"
#include "loading/ParamFile.h"
#include "sim/ImageChecks.h"

namespace varnok::fuzz {
namespace {

const std::uint8_t kParamTypes[] = {0, 5, 6, 11, 16};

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

    LoadRun run(config, file, answers);

    run.Click();

    const FuzzUi& ui = run.ui;
    const sim::FlowMeter& meter = run.meter;
    FUZZ_CHECK(LoadFile::Get().Read() == file);  // a parameter load never writes its file
    const bool started = !meter.Exchanges().empty();

    if (file.size() != 50) {
        FUZZ_CHECK(ui.text == kTextWrongSize && !started);
        return;
    }
    if (!sim::ParamCodeAOk(file) || !sim::ParamCodeBOk(file)) {
        FUZZ_CHECK(ui.text == kTextParamFileCorrupt && !started);
        return;
    }
    if (ExpectedTypeForDeviceCode(file[21]) != config.type) {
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

VARNOK_FUZZ_TARGET(varnok::fuzz::Run)
