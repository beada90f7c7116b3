// Table loads of any file content into a table instrument that behaves,
// including the rewrite of a type-1 file for instruments of type 7, 8 and 9.
//
// Input: the instrument (type, version, whether it has a serial number, its
// scale byte), the answers to the questions, then the file's bytes.
#include "FuzzHarness.h"
#include "loading/TableFile.h"
#include "sim/FlowMeter.h"
#include "sim/ImageChecks.h"

namespace varnok::fuzz {
namespace {

const std::uint8_t kTableTypes[] = {1, 2, 7, 8, 9};

// A file may change only by the rewrite of a type-1 file for the instrument:
// its type byte and the parameter block's check code, now right.
void CheckRewrite(const Bytes& before, const Bytes& after, std::uint8_t devType) {
    if (before == after) return;
    FUZZ_CHECK(before.size() == 276 && after.size() == 276);
    FUZZ_CHECK(devType == 7 || devType == 8 || devType == 9);
    FUZZ_CHECK(before[243] == 1 && after[243] == devType);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i != 243 && i != 274 && i != 275) FUZZ_CHECK(before[i] == after[i]);
    }
    FUZZ_CHECK(sim::CheckCodesOk(after));
}

void Run(FuzzInput& in) {
    sim::MeterConfig config;
    config.type = kTableTypes[in.Byte() % 5];
    config.version = in.Byte();
    if (in.Byte() & 1) config.serial = {0, 0, 0, 0};
    config.scale = in.Byte();
    const std::uint8_t answers = in.Byte();
    const Bytes file = in.Rest();

    LoadRun run(config, file, answers);

    run.Click();

    const FuzzUi& ui = run.ui;
    const sim::FlowMeter& meter = run.meter;
    const Bytes after = LoadFile::Get().Read();
    CheckRewrite(file, after, config.type);

    if (file.size() != 276) {
        FUZZ_CHECK(ui.text == kTextWrongSize && meter.Log().empty());
        return;
    }
    if (!sim::TableCodeOk(file) || !sim::TableParamsCodeOk(file)) {
        FUZZ_CHECK(ui.text == kTextTableFileCorrupt && meter.Log().empty());
        return;
    }
    // Nothing but a sound image ever reaches the instrument, and a load is
    // done only with the instrument holding exactly the file (or its short
    // form).
    FUZZ_CHECK(meter.Images().size() <= 1);
    for (const sim::ReceivedImage& image : meter.Images()) FUZZ_CHECK(image.checkCodesOk);
    if (ui.text == kTextDone) {
        FUZZ_CHECK(meter.Images().size() == 1);
        FUZZ_CHECK(meter.Images()[0].bytes == (IsFullImageInstrument(config.type, config.version)
                                                   ? after
                                                   : sim::ShortTableImage(after)));
    } else {
        FUZZ_CHECK(meter.Images().empty());
    }
}

}  // namespace
}  // namespace varnok::fuzz

VARNOK_FUZZ_TARGET(varnok::fuzz::Run)
