// A table load against whatever a table instrument may send back to the
// state request: short, long, with a wrong check code, any scale byte.
//
// Input: the instrument (type, version, whether it has a serial number), the
// file's scale byte, the answers to the questions, then the state reply as a
// length byte followed by its bytes.
#include "FuzzHarness.h"
#include "loading/TableFile.h"
#include "sim/FlowMeter.h"
#include "sim/ImageChecks.h"
#include "sim/SampleFiles.h"

namespace varnok::fuzz {
namespace {

const std::uint8_t kTableTypes[] = {1, 2, 7, 8, 9};

void Run(FuzzInput& in) {
    sim::MeterConfig config;
    config.type = kTableTypes[in.Byte() % 5];
    config.version = in.Byte();
    const std::uint8_t flags = in.Byte();
    if (flags & 1) config.serial = {0, 0, 0, 0};
    sim::TableFileRecipe fileRecipe;
    fileRecipe.type = config.type;
    fileRecipe.serial = config.serial;
    fileRecipe.scale = in.Byte();
    fileRecipe.skipIdentityCheck = (flags & 2) != 0;
    // Byte 257 doubles as the state flag of type-8 files; a type-8 serial
    // number is read from its first two bytes, so it still matches.
    if ((flags & 4) && config.type == 8) config.serial[3] = fileRecipe.serial[3] = 0;
    const std::uint8_t answers = in.Byte();
    const Bytes reply = in.Chunk();
    config.answerOverride[sim::Exchange::State] = reply;
    config.answerOverride[sim::Exchange::StateFlagged] = reply;

    const Bytes file = sim::MakeTableFile(fileRecipe);
    LoadRun run(config, file, answers);
    const bool scaleChecked =
        run.loader.Link().SerialKnown && !fileRecipe.skipIdentityCheck && config.type != 2;

    run.Click();

    const FuzzUi& ui = run.ui;
    const sim::FlowMeter& meter = run.meter;
    FUZZ_CHECK(LoadFile::Get().Read() == file);
    const bool started = run.Heard(sim::Exchange::Start);
    FUZZ_CHECK((run.Heard(sim::Exchange::State) || run.Heard(sim::Exchange::StateFlagged)) ==
               scaleChecked);

    if (scaleChecked && reply.size() < 11) {
        FUZZ_CHECK(ui.text == kTextTableLinkLost && !started);
    } else if (scaleChecked && !ReplyValid(reply, 11)) {
        FUZZ_CHECK(ui.text == kTextReplyCorrupt && !started);
    } else if (ui.text == kTextTableNotLoaded) {
        // Only the user's No to a question stops a sound load here.
        FUZZ_CHECK(scaleChecked && reply[8] != fileRecipe.scale && ui.questions > 0 && !started);
    } else {
        // Whatever else the reply held, the instrument took the file whole.
        FUZZ_CHECK(ui.text == kTextDone);
        FUZZ_CHECK(meter.Images().size() == 1);
        const sim::ReceivedImage& image = meter.Images()[0];
        FUZZ_CHECK(image.checkCodesOk);
        FUZZ_CHECK(image.bytes == (IsFullImageInstrument(config.type, config.version)
                                       ? file
                                       : sim::ShortTableImage(file)));
        if (!scaleChecked || reply[8] == fileRecipe.scale) FUZZ_CHECK(ui.questions == 0);
    }
}

}  // namespace
}  // namespace varnok::fuzz

VARNOK_FUZZ_TARGET(varnok::fuzz::Run)
