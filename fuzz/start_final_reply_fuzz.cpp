// Table and parameter loads against whatever the instrument may send back to
// the start request and after the data: nothing, one byte, many bytes.
//
// Input: the load (table, parameters over the point-to-point protocol or
// over the network protocol), then the answer to the start request and the
// answer after the data, each as a length byte followed by its bytes.
#include "FuzzHarness.h"
#include "sim/FlowMeter.h"
#include "sim/SampleFiles.h"

namespace varnok::fuzz {
namespace {

enum class Kind { Table, ParamPointToPoint, ParamNetwork };

void Run(FuzzInput& in) {
    const Kind kind = static_cast<Kind>(in.Byte() % 3);
    const Bytes startAnswer = in.Chunk();
    const Bytes finalAnswer = in.Chunk();

    sim::MeterConfig config;
    Bytes file;
    if (kind == Kind::Table) {
        file = sim::MakeTableFile();
    } else {
        config.type = 5;
        config.version = 35;
        config.serial = {0x36, 0x32, 0x31, 0x37};
        config.answersPointToPoint = kind == Kind::ParamPointToPoint;
        config.answersNetwork = kind == Kind::ParamNetwork;
        sim::ParamFileRecipe want;
        want.interfaceByte = kind == Kind::ParamNetwork ? 1 : 0;  // no question
        file = sim::MakeParamFile(want);
    }
    config.answerOverride[kind == Kind::ParamNetwork ? sim::Exchange::NetworkStart
                                                     : sim::Exchange::Start] = startAnswer;
    config.answerOverride[sim::Exchange::Data] = finalAnswer;

    LoadRun run(config, file, 0);

    run.Click();

    const FuzzUi& ui = run.ui;
    const sim::FlowMeter& meter = run.meter;
    FUZZ_CHECK(ui.questions == 0);
    FUZZ_CHECK(LoadFile::Get().Read() == file);
    const bool ready = !startAnswer.empty() && startAnswer[0] == 0x55;
    const bool accepted = !finalAnswer.empty() && finalAnswer[0] == 0x30;
    // The data goes out only after the instrument said it is ready, and then
    // whole; the load counts as done only when the instrument accepted it.
    if (ready) {
        FUZZ_CHECK(meter.Images().size() == 1 && meter.Images()[0].bytes == file);
    } else {
        const Bytes heard = meter.Received();
        const Bytes& request = sim::RequestBytes(
            kind == Kind::ParamNetwork ? sim::Exchange::NetworkStart : sim::Exchange::Start);
        FUZZ_CHECK(meter.Images().empty());
        FUZZ_CHECK(heard.size() >= request.size() &&
                   std::equal(request.begin(), request.end(),
                              heard.end() - static_cast<long>(request.size())));
    }
    const char* lost = kind == Kind::Table ? kTextTableLinkLost : kTextParamLinkLost;
    FUZZ_CHECK(ui.text == ((ready && accepted) ? kTextDone : lost));
}

}  // namespace
}  // namespace varnok::fuzz

VARNOK_FUZZ_TARGET(varnok::fuzz::Run)
