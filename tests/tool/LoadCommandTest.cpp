// varnok load and probe: the window's checks, questions and exchanges
// through the same core, answered from the command line or the terminal,
// with one exit status per outcome.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "ToolFixture.h"
#include "ToolMeters.h"
#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "support/CaseNames.h"
#include "tool/Outcomes.h"

namespace varnok::test {
namespace {

namespace es = tool::exit_status;

// Runs load and probe against simulated meters attached to numbered ports of one simulated line,
// and reads the result from the exit status, the printed text, the JSON object and the trace. The
// fixture holds what the runs share: the line with its list of opened ports, the environment with
// its terminal and port hooks, the lines to be typed, and the last run's status and output. A test
// sets these up before Run and checks afterwards. The list of opened ports grows from run to run
// within a test, while the outputs are replaced.
struct LoadCase {
    const char* what;
    sim::MeterConfig meter;
    std::vector<std::uint8_t> file;
    std::vector<std::string> options;  // --yes, --no, or none
    std::vector<std::string> typed;    // lines typed on the terminal; none: no terminal
    bool terminal;
    const char* outcome;
    int exitStatus;
    const char* status;  // the window's last status text
    int questions;
};

// Works on its own copy of the meter, so each variant below differs from the plain one just in
// what its lambda changes.
sim::MeterConfig With(sim::MeterConfig m, auto change) {
    change(m);
    return m;
}

std::vector<LoadCase> LoadCases() {
    // Takes the start request and the data but sends no final answer, so the load has to end by
    // waiting in vain.
    const auto silentAfterStart = With(TableMeter(), [](auto& m) { m.silentAfterStart = true; });
    const auto notReady = With(TableMeter(), [](auto& m) { m.startReply = 0x00; });
    // The good answer after the data is 0x30, as the trace test shows. 0x3F arrives in its place
    // and must not be taken for success, though all bytes were sent.
    const auto refuses = With(TableMeter(), [](auto& m) { m.finalReply = 0x3F; });
    // This reply arrives whole with a wrong check code and ends as reply_corrupt; the next one
    // stops after 4 bytes and ends as link_lost. Both share the exit status LinkLost, so the
    // outcome word and the status text tell them apart.
    const auto badState = With(TableMeter(), [](auto& m) { m.badCrcOn = sim::Reply::State; });
    const auto cutState = With(TableMeter(), [](auto& m) {
        m.cutShortOn = sim::Reply::State;
        m.cutShortAfter = 4;
    });
    const auto paramNotReady = With(ParamMeter(), [](auto& m) { m.startReply = 0x00; });
    // The last number counts the questions put to the user. In the counter cases the second
    // question asks whether to cancel the erasure, so its yes means stop: --yes answers both and
    // ends as declined, while typing y and then n loads the table. --no ends at the first
    // question. With no option and no terminal a question counts as answered with no. The serial
    // mismatch uses 0x33 as the last byte, which makes 9013 against the meter's 9012.
    return {
        {"table loaded", TableMeter(), TableFile(), {}, {}, false, "done", es::Done, kTextDone, 0},
        {"parameters loaded",
         ParamMeter(),
         ParamFile(),
         {},
         {},
         false,
         "done",
         es::Done,
         kTextDone,
         0},
        {"wrong size",
         TableMeter(),
         ParamFile(),
         {},
         {},
         false,
         "wrong_size",
         es::FileRefused,
         kTextWrongSize,
         0},
        {"type mismatch",
         TableMeter(),
         TableFile(kS9012, 0, 8),
         {},
         {},
         false,
         "type_mismatch",
         es::FileRefused,
         kTextTypeMismatch,
         0},
        {"serial mismatch",
         TableMeter(),
         TableFile({0x39, 0x30, 0x31, 0x33}),
         {},
         {},
         false,
         "serial_mismatch",
         es::FileRefused,
         kTextSerialMismatch,
         0},
        {"table file damaged",
         TableMeter(),
         [] {
             // Changes a byte of the table after its check codes were made. Type and serial still
             // fit, so the load gets as far as checking the codes.
             auto f = TableFile();
             f[5] ^= 1;
             return f;
         }(),
         {},
         {},
         false,
         "file_corrupt",
         es::FileRefused,
         kTextTableFileCorrupt,
         0},
        {"parameter file damaged",
         ParamMeter(),
         [] {
             // Index 47 is position 48, the byte inspect reports as check code B. Code A still
             // agrees, so a load that compared just that one would let the file through.
             auto f = ParamFile();
             f[47] ^= 1;
             return f;
         }(),
         {},
         {},
         false,
         "file_corrupt",
         es::FileRefused,
         kTextParamFileCorrupt,
         0},
        {"state reply distorted",
         badState,
         TableFile(),
         {},
         {},
         false,
         "reply_corrupt",
         es::LinkLost,
         kTextReplyCorrupt,
         0},
        {"state reply cut short",
         cutState,
         TableFile(),
         {},
         {},
         false,
         "link_lost",
         es::LinkLost,
         kTextTableLinkLost,
         0},
        {"table start refused",
         notReady,
         TableFile(),
         {},
         {},
         false,
         "link_lost",
         es::LinkLost,
         kTextTableLinkLost,
         0},
        {"table final silence",
         silentAfterStart,
         TableFile(),
         {},
         {},
         false,
         "link_lost",
         es::LinkLost,
         kTextTableLinkLost,
         0},
        {"table refused after the data",
         refuses,
         TableFile(),
         {},
         {},
         false,
         "link_lost",
         es::LinkLost,
         kTextTableLinkLost,
         0},
        {"parameter start refused",
         paramNotReady,
         ParamFile(),
         {},
         {},
         false,
         "link_lost",
         es::LinkLost,
         kTextParamLinkLost,
         0},
        // The scale question of an instrument without a volume counter.
        {"scale yes",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {"--yes"},
         {},
         false,
         "done",
         es::Done,
         kTextDone,
         1},
        {"scale no",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {"--no"},
         {},
         false,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         1},
        {"scale unattended",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {},
         {},
         false,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         1},
        {"scale typed yes",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {},
         {"maybe", "y"},
         true,
         "done",
         es::Done,
         kTextDone,
         1},
        {"scale typed no",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {},
         {"нет"},
         true,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         1},
        {"scale end of input",
         TableMeter(kS9012, 40, 2),
         TableFile(),
         {},
         {},
         true,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         1},
        // The counter questions: erase? then cancel the erasure?
        {"counter yes then no",
         TableMeter(kS9012, 41, 2),
         TableFile(),
         {},
         {"y", "n"},
         true,
         "done",
         es::Done,
         kTextDone,
         2},
        {"counter yes to both",
         TableMeter(kS9012, 41, 2),
         TableFile(),
         {"--yes"},
         {},
         false,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         2},
        {"counter no",
         TableMeter(kS9012, 41, 2),
         TableFile(),
         {"--no"},
         {},
         false,
         "declined",
         es::Declined,
         kTextTableNotLoaded,
         1},
        {"counter not asked when growing",
         TableMeter(kS9012, 41, 0),
         TableFile(kS9012, 2),
         {"--no"},
         {},
         false,
         "done",
         es::Done,
         kTextDone,
         0},
        // The interface question of a parameter load.
        {"interface off yes",
         ParamMeter(),
         ParamFile(2),
         {"--yes"},
         {},
         false,
         "done",
         es::Done,
         kTextDone,
         1},
        {"interface off no",
         ParamMeter(),
         ParamFile(2),
         {"--no"},
         {},
         false,
         "declined",
         es::Declined,
         kTextCancelled,
         1},
        {"interface type unattended",
         ParamMeter(),
         ParamFile(1),
         {},
         {},
         false,
         "declined",
         es::Declined,
         kTextCancelled,
         1},
    };
}

// Inside this namespace the name hides the enumeration varnok::LoadOutcome, so outcomes are
// compared here as the words in the JSON. The tests below written with TEST_F have no parameter
// and must not call GetParam.
class LoadOutcome : public ToolFixture, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadOutcome, EndsWithItsExitStatus) {
    const LoadCase& c = GetParam();
    Attach(1, c.meter);
    // Tells two cases with nothing typed apart: without a terminal the run is unattended, with one
    // the question is put and meets the end of the input. Both must end as declined.
    env.inputIsTerminal = c.terminal;
    typed.assign(c.typed.begin(), c.typed.end());
    // With --json the outcome word, the status text and the questions asked can all be read from
    // one object.
    std::vector<std::string> args{"load", Write("file", c.file), "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    Run(args);
    EXPECT_EQ(status, c.exitStatus) << Printed();
    EXPECT_NE(outText.find(std::string("\"outcome\":\"") + c.outcome + "\""), std::string::npos)
        << outText;
    EXPECT_NE(outText.find(std::string("\"status\":\"") + c.status + "\""), std::string::npos)
        << outText;
    // --json leaves one object on the output and every other line elsewhere.
    EXPECT_EQ(outText.find('\n'), outText.size() - 1) << outText;
    // The other half of the rule: no piece of the object may turn up among the progress lines.
    EXPECT_EQ(errText.find('{'), std::string::npos) << errText;
    // Counts questions by their answers in the object. In "scale typed yes" the line "maybe" is no
    // answer and the next one, "y", is taken, yet this is one question with one answer, so the
    // count is 1.
    int asked = 0;
    for (std::size_t at = outText.find("\"answer\":"); at != std::string::npos;
         at = outText.find("\"answer\":", at + 1)) {
        ++asked;
    }
    EXPECT_EQ(asked, c.questions) << outText;
    // Holds for the failed and declined cases too: whatever way the load ends, the port has to be
    // closed again.
    EXPECT_FALSE(line.IsAnyPortOpen());
    EXPECT_TRUE(line.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Outcomes, LoadOutcome, ::testing::ValuesIn(LoadCases()), NameByWhat());

TEST_F(LoadOutcome, NoInstrumentAndTurnedAway) {
    // Nothing is attached yet, so the first two runs scan an empty line. The old meter below is
    // attached after them.
    EXPECT_EQ(Run({"load", Write("t", TableFile())}), es::NoInstrument) << Printed();
    EXPECT_NE(outText.find(kTextNotConnected), std::string::npos);
    EXPECT_EQ(Run({"probe"}), es::NoInstrument);

    // A meter of type 0 and version 101 answers and is recognised, but is not supported. Being
    // turned away has its own exit status, apart from finding no instrument, and probe returns it
    // as well as load.
    sim::MeterConfig old = TableMeter();
    old.type = 0;
    old.version = 101;
    Attach(3, old);
    EXPECT_EQ(Run({"load", Write("t", TableFile())}), es::TurnedAway) << Printed();
    EXPECT_NE(outText.find(kTextNotSupported), std::string::npos) << outText;
    EXPECT_EQ(Run({"probe"}), es::TurnedAway) << Printed();
    EXPECT_NE(outText.find("the window turns it away"), std::string::npos) << outText;
}

// The meter is found by the network probe and identified, and is turned away because of the
// protocol it answered on. The JSON still has to name that protocol, so the user can see why.
TEST_F(LoadOutcome, TableInstrumentOnTheNetworkProtocolIsTurnedAway) {
    sim::MeterConfig m = TableMeter();
    m.answersPointToPoint = false;
    m.answersNetwork = true;
    Attach(2, m);
    EXPECT_EQ(Run({"probe", "--json"}), es::TurnedAway) << Printed();
    EXPECT_NE(outText.find("\"outcome\":\"needs_point_to_point\""), std::string::npos) << outText;
    EXPECT_NE(outText.find("\"protocol\":\"network\""), std::string::npos) << outText;
    EXPECT_EQ(Run({"load", Write("t", TableFile())}), es::TurnedAway);
}

// Both the load file and the trace file are opened ahead of the scan, so a wrong path costs no
// exchange with a meter.
TEST_F(LoadOutcome, AFileThatCannotBeOpenedStopsBeforeTheScan) {
    Attach(1, TableMeter());
    EXPECT_EQ(Run({"load", dir.File("none.tbl")}), es::FileFailed);
    EXPECT_NE(Printed().find("File not found."), std::string::npos) << Printed();
    EXPECT_TRUE(line.OpenPorts().empty());
    // The folder in the path does not exist, so the trace cannot be created. The load file itself
    // is good here, which leaves the trace as the reason for the status.
    EXPECT_EQ(Run({"load", Write("t", TableFile()), "--trace", dir.File("no/such/folder")}),
              es::FileFailed);
    EXPECT_TRUE(line.OpenPorts().empty());
}

TEST_F(LoadOutcome, OnePortOnlyWhenAPortIsNamed) {
    Attach(1, TableMeter());
    // The meter sits on port 1, where a full scan would find it, so NoInstrument shows that the
    // named port was a limit and not just a first choice.
    EXPECT_EQ(Run({"load", Write("t", TableFile()), "--port", "2"}), es::NoInstrument);
    // Port 2 is missing (tried with each probe); no other port is touched.
    EXPECT_EQ(line.OpenPorts(), (std::vector<int>{2, 2}));
    EXPECT_EQ(Run({"load", Write("t", TableFile()), "--port", "1"}), es::Done) << Printed();
    // The list still holds the first run's two attempts. The single 1 added to it shows that
    // finding the meter and loading it took one opening of the port.
    EXPECT_EQ(line.OpenPorts(), (std::vector<int>{2, 2, 1}));
}

// The simulated line's port 5 stands for a port given by name, which the
// layers below the scan know by its own number (17, the first above the
// window's).
class NamedPortOnLine final : public tool::ForwardingPortOps {
public:
    explicit NamedPortOnLine(PortOps& inner) : ForwardingPortOps(inner) {}
    // Port numbers as the layers above passed them, noted before they are translated.
    std::vector<int> asked;
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        asked.push_back(portNo);
        // 17 leads to the meter on port 5. Another number goes to 99, where no meter is attached,
        // so a wrong number cannot reach a meter by chance.
        inner_.OpenPort(portNo == 17 ? 5 : 99, baud, byteSize, stopBits, parity, result, handle);
    }
};

// A second meter waits on port 1, where a scan of all ports would meet it first. A successful load
// alone therefore does not prove the point, and the numbers asked for are checked too.
TEST_F(LoadOutcome, APortGivenByNameIsScannedAloneAndReportedAsGiven) {
    Attach(1, TableMeter());
    Attach(5, TableMeter());
    NamedPortOnLine named(line);
    std::vector<std::string> asked;
    // Stands in for the system's check of a port name. An empty result with the error filled in
    // makes the name a mistake on the command line, and the text is printed after the name.
    env.portNamed = [&](const std::string& given, std::string& error) {
        asked.push_back(given);
        if (given != "/dev/serial/by-id/usb-meter") {
            error = "no such port here";
            return std::optional<tool::PortTarget>();
        }
        // The target leaves here with number 0. The layer hook below receives 17, so the tool
        // gives out the number between the two calls.
        return std::optional<tool::PortTarget>(tool::PortTarget{0, given});
    };
    std::vector<std::optional<tool::PortTarget>> layers;
    // Notes the target of each layer opened and builds the layer over the translating port. The
    // hooks hold references to this test's locals, so no run may follow once those are gone.
    env.openPorts = [&](const std::optional<tool::PortTarget>& only) {
        layers.push_back(only);
        // Gives 17 the path as its name, so messages can show the name the user gave and not the
        // internal number.
        return std::make_unique<FixedPortLayer>(named, line, [](int n) {
            return n == 17 ? std::string("/dev/serial/by-id/usb-meter") : ComName(n);
        });
    };
    // Needed for the "record" part of the result that is checked further down.
    KeepRecords();
    const std::string file = Write("t", TableFile());
    const std::string trace = dir.File("named.trace");
    ASSERT_EQ(
        Run({"load", file, "--port", "/dev/serial/by-id/usb-meter", "--json", "--trace", trace}),
        es::Done)
        << Printed();
    // The trace has no window's number for it, and names it as given.
    const std::vector<std::uint8_t> traced = sim::ReadFile(trace);
    const std::string traceText(traced.begin(), traced.end());
    // The dash stands where a numbered port has its number, and the 0 after "open" is the result
    // of opening, as in the trace of port 2 in the last test.
    EXPECT_NE(traceText.find(" - open 0 /dev/serial/by-id/usb-meter\n"), std::string::npos)
        << traceText;
    // With spaces on both sides this looks for the internal number as a field of its own, so other
    // digits in the text do not matter.
    EXPECT_EQ(traceText.find(" 17 "), std::string::npos) << traceText;
    // One layer, for that port alone, which only ever sees its own number.
    ASSERT_EQ(layers.size(), 1U);
    ASSERT_TRUE(layers[0].has_value());
    EXPECT_EQ(layers[0]->portNo, 17);
    EXPECT_EQ(layers[0]->name, "/dev/serial/by-id/usb-meter");
    // The loop below would pass on an empty list, so some port must have been asked for first.
    EXPECT_FALSE(named.asked.empty());
    for (const int n : named.asked) EXPECT_EQ(n, 17);
    const auto result = nlohmann::json::parse(outText);
    // The list of ports, the instrument and the record follow one rule: the number is null and the
    // device holds the name as given. A reader of the JSON then never meets 17.
    EXPECT_TRUE(result["ports"][0]["port"].is_null());
    EXPECT_EQ(result["ports"][0]["device"], "/dev/serial/by-id/usb-meter");
    EXPECT_TRUE(result["instrument"]["port"].is_null());
    EXPECT_EQ(result["instrument"]["device"], "/dev/serial/by-id/usb-meter");
    EXPECT_TRUE(result["record"]["port"].is_null());
    EXPECT_EQ(result["record"]["device"], "/dev/serial/by-id/usb-meter");
    EXPECT_NE(errText.find("port /dev/serial/by-id/usb-meter, probe 1: found"), std::string::npos)
        << errText;

    // A name the system does not take: nothing is opened, status 2.
    named.asked.clear();
    EXPECT_EQ(Run({"probe", "--port", "ttyUSB0"}), es::Usage);
    EXPECT_NE(errText.find("ttyUSB0: no such port here"), std::string::npos) << errText;
    EXPECT_TRUE(named.asked.empty());
}

// One port for each way a probe can end, in rising order with the working meter last. The scan has
// to get past the five failures to reach port 6, and keep what happened at each.
TEST_F(LoadOutcome, ProbeNamesEachPortTriedAndItsOutcome) {
    line.SetPort(1, sim::PortState::Busy);
    line.SetPort(2, sim::PortState::Silent);
    line.SetPort(3, sim::PortState::NotTerminal);
    // The damage is in the identification reply, so it shows during the scan; the load cases above
    // damage the state reply, which comes after a meter has been found.
    Attach(4, With(TableMeter(), [](auto& m) { m.badCrcOn = sim::Reply::Identification; }));
    Attach(5, With(TableMeter(), [](auto& m) {
               m.cutShortOn = sim::Reply::Identification;
               m.cutShortAfter = 3;
           }));
    // Type 8 reads the serial from two bytes whatever the digits say: 0x39 + 256 x 0x30 = 57 +
    // 12288 = 12345, while a type-7 meter with these bytes is 9012.
    sim::MeterConfig found = TableMeter();
    found.type = 8;
    found.version = 26;
    Attach(6, found);
    EXPECT_EQ(Run({"probe", "--json"}), es::Done) << Printed();
    for (const char* want :
         {"{\"port\":1,\"device\":\"COM1\",\"probe\":1,\"outcome\":\"held\"}",
          "{\"port\":2,\"device\":\"COM2\",\"probe\":1,\"outcome\":\"silent\"}",
          "{\"port\":3,\"device\":\"COM3\",\"probe\":1,\"outcome\":\"not_usable\"}",
          "{\"port\":4,\"device\":\"COM4\",\"probe\":1,\"outcome\":\"wrong_check_code\"}",
          "{\"port\":5,\"device\":\"COM5\",\"probe\":1,\"outcome\":\"short_reply\"}",
          "{\"port\":6,\"device\":\"COM6\",\"probe\":1,\"outcome\":\"found\"}",
          "\"type\":8,\"version\":26,\"serial\":12345",
          "\"serial_reading\":\"12345 (two bytes, low byte first)\""}) {
        EXPECT_NE(outText.find(want), std::string::npos) << want << "\n" << outText;
    }
    // With --json the progress lines go to the error output, still in their readable form.
    EXPECT_NE(errText.find("port  2 (COM2), probe 1: silent"), std::string::npos) << errText;
    EXPECT_FALSE(line.IsAnyPortOpen());
}

// A port refused as busy is held by another program unless the port layer
// says that this user may not open it; the two read differently.
TEST_F(LoadOutcome, ProbeTellsAHeldPortFromOneThatDeniesAccess) {
    // The simulated line refuses both ports in the same way. What differs is set by the two hooks
    // below: port 2 is denied to this user, and port 1 has a known holder.
    line.SetPort(1, sim::PortState::Busy);
    line.SetPort(2, sim::PortState::Busy);
    Attach(3, TableMeter());
    accessDenied = [](int portNo) { return portNo == 2; };
    holderOf = [](int portNo) -> std::optional<PortHolder> {
        // A holder is known for port 1 alone. The result has to cope with the empty answer for
        // other ports.
        if (portNo != 1) return std::nullopt;
        return PortHolder{1230, "minicom", HoldKind::LockFile, "/run/lock/LCK..COM1"};
    };
    EXPECT_EQ(Run({"probe", "--json"}), es::Done) << Printed();
    const auto result = nlohmann::json::parse(outText);
    EXPECT_EQ(result["ports"][0]["outcome"], "held");
    // Compares parsed objects, so the order of keys and the spacing do not matter, but an
    // additional or missing field does.
    EXPECT_EQ(result["ports"][0]["holder"],
              nlohmann::json::parse(R"({"pid": 1230, "name": "minicom", "how": "lock_file",
                  "lock_file": "/run/lock/LCK..COM1",
                  "text": "held by minicom (PID 1230), lock file /run/lock/LCK..COM1"})"));
    EXPECT_EQ(result["ports"][1]["outcome"], "access_denied");
    // The key is left out altogether, not written as null, when access is denied.
    EXPECT_FALSE(result["ports"][1].contains("holder"));
    EXPECT_NE(errText.find("port  1 (COM1), probe 1: held by another program"), std::string::npos)
        << errText;
    EXPECT_NE(errText.find("port  2 (COM2), probe 1: access denied"), std::string::npos) << errText;
}

TEST_F(LoadOutcome, ProbeTellsHowTheSerialNumberWasRead) {
    struct Case {
        std::uint8_t type;
        std::array<std::uint8_t, 4> serial;
        const char* reading;
    };
    // The first row uses the low halves of four digit bytes. In the second the bytes are no
    // digits, so two count: 0x34 + 256 x 0x12 = 52 + 4608 = 4660, and the 0x05 has no part in it.
    // Four times 0xFF means that no serial is reported. The last row is an ordinary 6217 by its
    // digits, which on type 0 is read as no serial.
    const Case cases[] = {
        {7, {0x39, 0x30, 0x31, 0x32}, "9012 (four decimal digits)"},
        {7, {0x34, 0x12, 0x00, 0x05}, "4660 (two bytes, low byte first)"},
        {7, {0xFF, 0xFF, 0xFF, 0xFF}, "none reported"},
        {0, {0x36, 0x32, 0x31, 0x37}, "6217, which a type-0 instrument reports for none"},
    };
    for (const Case& c : cases) {
        sim::MeterConfig m = TableMeter();
        m.type = c.type;
        m.version = 102;
        m.serial = c.serial;
        // The same port is used for every row, so each run meets the meter attached last.
        Attach(1, m);
        // The status is not checked, as the rows are about how the serial is worded and not about
        // whether the meter is accepted.
        Run({"probe"});
        EXPECT_NE(outText.find(std::string("serial number: ") + c.reading), std::string::npos)
            << outText;
    }
}

// Reads the trace back line by line, drops the times after checking their order and compares the
// remaining events. Using port 2 puts the failed opening of port 1 into the trace as well.
TEST_F(LoadOutcome, TraceHasEveryByteWithItsDirectionAndTime) {
    Attach(2, TableMeter());
    const std::string trace = dir.File("trace.txt");
    ASSERT_EQ(Run({"load", Write("t", TableFile()), "--trace", trace}), es::Done) << Printed();
    const std::vector<std::uint8_t> bytes = sim::ReadFile(trace);
    const std::string text(bytes.begin(), bytes.end());
    std::istringstream lines(text);
    std::string lineText;
    // The heading has no time or port and must be taken off before the loop, which would fail on
    // it.
    std::getline(lines, lineText);
    EXPECT_EQ(lineText.rfind("# varnok trace", 0), 0u) << lineText;
    double lastTime = 0;
    std::vector<std::string> events;
    while (std::getline(lines, lineText)) {
        std::istringstream fields(lineText);
        double time = 0;
        int port = 0;
        std::string what;
        // Reads the port as a number, which holds here because both ports have one; a port given
        // by name has a dash in this place.
        ASSERT_TRUE(fields >> time >> port >> what) << lineText;
        // Equal times are allowed, since events may follow one another without time passing on the
        // line.
        EXPECT_GE(time, lastTime) << lineText;
        lastTime = time;
        std::string rest;
        // What is left keeps its leading space, so the parts join again with single spaces: "2",
        // ">" and " 00" become "2 > 00".
        std::getline(fields, rest);
        std::string event = std::to_string(port);
        event += " ";
        event += what;
        event += rest;
        events.push_back(event);
    }
    // Port 1 is missing; port 2 answers the point-to-point probe; then the
    // state and start requests, the 276 table bytes and the answer.
    ASSERT_GE(events.size(), 20u);
    // The 1 after "open" marks the missing port and the 0 in the next line an opening that worked.
    EXPECT_EQ(events[0], "1 open 1 COM1");
    EXPECT_EQ(events[1], "2 open 0 COM2");
    EXPECT_EQ(events[2], "2 > 00");
    EXPECT_EQ(events[3], "2 > AA");
    EXPECT_EQ(events[4], "2 > 01");
    EXPECT_EQ(events[5], "2 < 07");
    EXPECT_EQ(events[6], "2 < 29");
    EXPECT_EQ(events.back(), "2 close");
    // The last byte received is the meter's good answer to the table, and closing the port comes
    // after it.
    EXPECT_EQ(events[events.size() - 2], "2 < 30");
    std::size_t toInstrument = 0;
    for (const std::string& e : events) toInstrument += e.rfind("2 > ", 0) == 0 ? 1 : 0;
    // 3 + 2 + 2 + 276 = 283 bytes. An exact count shows that nothing was sent twice and that the
    // network probe was not tried once the first probe had been answered.
    EXPECT_EQ(toInstrument, 3u + 2 + 2 + 276);  // probe, state, start, table
    // Virtual time on the simulated line: the 276 bytes take 11 bit times
    // each at 9600 baud.
    EXPECT_GT(lastTime, 276 * 0.001146);
}

}  // namespace
}  // namespace varnok::test
