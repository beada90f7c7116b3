/*
 * Turns the arguments into a checked Options, or into an error text in the user's language.
 * ParseOptions goes through the arguments once and checks values one by one; then RuleOf finds the
 * command's row in kRules, and Mistake compares the whole command line with that row. GivenOptions
 * works out from the filled fields which options were used. A new option that not every command
 * takes therefore needs a branch in the loop, a bit, a test in GivenOptions and a place in the
 * rules.
 */
#include <algorithm>
#include <cstdlib>

#include "tool/Language.h"
#include "tool/ToolMain.h"
#include "tool/records/LoadRecord.h"

namespace varnok::tool {

namespace {

// A port as --port takes it: digits are one of the window's numbers, 1 to
// 16; anything else is a port's name, which the system judges when the
// command runs; none begins with "-" (an option that follows a --port
// missing its value).
bool SoundPortText(const std::string& text) {
    if (text.empty() || text.front() == '-') return false;
    // One character that is no digit makes it a name, so COM23 passes without a range check.
    for (const char c : text) {
        if (c < '0' || c > '9') return true;
    }
    // The length is tested before atoi, so the number cannot overflow: 16 passes, 0 and 17 fail
    // the range, and 100 is refused by its length alone.
    if (text.size() > 2) return false;
    const int port = std::atoi(text.c_str());
    return port >= 1 && port <= 16;
}

}  // namespace

// Nothing in the code ties this text to kRules or ParseOptions, so a change to the options has to
// be made here too, in both languages.
std::string UsageText() {
    return Tr(
        "Usage:\n"
        "  varnok ports [--probe] [--json]\n"
        "  varnok probe [--port PORT] [--json] [--trace FILE]\n"
        "  varnok inspect FILE... [--json]\n"
        "  varnok load FILE [--port PORT] [--yes | --no] [--json] [--trace FILE] [RECORD]\n"
        "  varnok batch FOLDER [--port PORT]... [--yes | --no] [--report FILE] [--json] [RECORD]\n"
        "  varnok records [--serial N] [--file NAME] [--since DATE] [--until DATE]\n"
        "                 [--station NAME] [--outcome NAME] [--server URI] [--json | --csv]\n"
        "  varnok records verify | sync | init [--server URI] [--journal PATH] [--json]\n"
        "  varnok --help | --version\n"
        "PORT: the window's number 1 to 16, a device (/dev/ttyUSB12, /dev/serial/by-id/...;\n"
        "      COM23 on Windows), rfc2217://HOST:PORT; batch: all for every port present\n"
        "RECORD: [--journal PATH] [--no-record] [--station NAME] [--operator NAME]\n"
        "        [--server URI]\n"
        "See varnok(1).\n",
        "Использование:\n"
        "  varnok ports [--probe] [--json]\n"
        "  varnok probe [--port ПОРТ] [--json] [--trace ФАЙЛ]\n"
        "  varnok inspect ФАЙЛ... [--json]\n"
        "  varnok load ФАЙЛ [--port ПОРТ] [--yes | --no] [--json] [--trace ФАЙЛ] [ЗАПИСЬ]\n"
        "  varnok batch ПАПКА [--port ПОРТ]... [--yes | --no] [--report ФАЙЛ] [--json] [ЗАПИСЬ]\n"
        "  varnok records [--serial N] [--file ИМЯ] [--since ДАТА] [--until ДАТА]\n"
        "                 [--station ИМЯ] [--outcome ИСХОД] [--server URI] [--json | --csv]\n"
        "  varnok records verify | sync | init [--server URI] [--journal ПУТЬ] [--json]\n"
        "  varnok --help | --version\n"
        "ПОРТ: номер окна 1 - 16, устройство (/dev/ttyUSB12, /dev/serial/by-id/...;\n"
        "      COM23 в Windows), rfc2217://УЗЕЛ:ПОРТ; batch: all - все имеющиеся порты\n"
        "ЗАПИСЬ: [--journal ПУТЬ] [--no-record] [--station ИМЯ] [--operator ИМЯ]\n"
        "        [--server URI]\n"
        "Подробнее: varnok(1).\n");
}

namespace {

// The options a command may take, one bit each.
enum OptionBit : unsigned {
    kPort = 1U << 0,       // --port N
    kTrace = 1U << 1,      // --trace FILE
    kAnswer = 1U << 2,     // --yes, --no
    kProbe = 1U << 3,      // --probe
    // GivenOptions does not set this bit; it only marks a rule, and Mistake looks at it when it
    // checks the list of ports.
    kManyPorts = 1U << 4,  // --port more than once
    kReport = 1U << 5,     // --report FILE
    kJournal = 1U << 6,    // --journal PATH
    kRecording = 1U << 7,  // --no-record, --operator NAME
    // Kept apart from kRecording because records takes --station but neither --no-record nor
    // --operator.
    kStation = 1U << 8,    // --station NAME
    kServer = 1U << 9,     // --server URI
    // One bit for the whole group, so a command takes all of these or none.
    kFilters = 1U << 10,   // --serial, --file, --since, --until, --outcome, --csv
};

// What each command takes: one row per command.
struct CommandRule {
    const char* name;
    // The OptionBit values allowed. --json has no bit, so no command refuses it by its rule.
    unsigned options;
    // The limits on the number of words after the command, both inclusive.
    std::size_t minFiles;
    std::size_t maxFiles;
};

// High enough to act as no limit in the maxFiles column.
constexpr std::size_t kAnyNumber = 1000000;
constexpr unsigned kRecordOptions = kJournal | kRecording | kStation | kServer;

// Words after the command count as files in every row: batch's folder and the action of records,
// such as verify, fill the same slot as the file of load.
constexpr CommandRule kRules[] = {
    {"ports", kProbe, 0, 0},
    {"probe", kPort | kTrace, 0, 0},
    {"inspect", 0, 1, kAnyNumber},
    {"load", kPort | kTrace | kAnswer | kRecordOptions, 1, 1},
    {"batch", kPort | kAnswer | kManyPorts | kReport | kRecordOptions, 1, 1},
    {"records", kJournal | kStation | kServer | kFilters, 0, 1},
};

// Returns null for an unknown name and also for an empty one, which is how a missing command is
// caught.
const CommandRule* RuleOf(const std::string& command) {
    for (const CommandRule& rule : kRules) {
        if (command == rule.name) return &rule;
    }
    return nullptr;
}

// The mistake in the number of files, in the user's language.
std::string FilesMistake(const CommandRule& rule) {
    const std::string name = rule.name;
    // Names are tested before maxFiles where needed, because it is 1 for records, batch and load
    // alike. A row that meets none of the tests falls through to the text for inspect, so a new
    // command may need a branch of its own.
    if (name == "records")
        return Tr("records takes one of verify, sync, init", "records: verify, sync или init");
    if (rule.maxFiles == 0)
        return Tr("this command takes no file", "эта команда не принимает файлов");
    if (name == "batch")
        return Tr("batch takes exactly one folder", "batch принимает ровно одну папку");
    if (rule.maxFiles == 1)
        return Tr("load takes exactly one file", "load принимает ровно один файл");
    return Tr("inspect needs at least one file", "inspect требует хотя бы один файл");
}

// serial is left as it was when the text is refused. At most nine digits keep the value within
// 999999999, which fits a 32-bit int, so atoi cannot overflow.
bool ParseSerial(const std::string& text, int& serial) {
    if (text.empty() || text.size() > 9) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    serial = std::atoi(text.c_str());
    return true;
}

// A date (YYYY-MM-DD) or a time in UTC (YYYY-MM-DDTHH:MM[:SS[.mmm]][Z]).
bool IsDate(const std::string& text) {
    static constexpr const char* kShape = "dddd-dd-ddTdd:dd:dd.ddd";
    const std::string shape = kShape;
    std::string body = text;
    if (!body.empty() && body.back() == 'Z') body.pop_back();
    // The lengths at which the shape may end: 10 after the day, 16 after the minutes, 19 after the
    // seconds, 23 after the milliseconds. None exceeds the shape's own 23 characters, so shape[i]
    // below stays inside it.
    if (body.size() != 10 && body.size() != 16 && body.size() != 19 && body.size() != 23) {
        return false;
    }
    for (std::size_t i = 0; i < body.size(); ++i) {
        const bool digit = body[i] >= '0' && body[i] <= '9';
        // A d in the shape stands for a digit; other characters have to match exactly.
        if (shape[i] == 'd' ? !digit : body[i] != shape[i]) return false;
    }
    return true;
}

// Which options of the rule's were given.
unsigned GivenOptions(const Options& o) {
    // A field that differs from its default counts as given. This works for texts because
    // ParseOptions refuses an empty value, and for --no because answer then holds a value, though
    // a false one.
    unsigned given = 0;
    if (o.port) given |= kPort;
    if (!o.tracePath.empty()) given |= kTrace;
    if (o.answer) given |= kAnswer;
    if (o.probe) given |= kProbe;
    if (!o.reportPath.empty()) given |= kReport;
    if (!o.journalPath.empty()) given |= kJournal;
    if (o.noRecord || !o.operatorName.empty()) given |= kRecording;
    if (!o.station.empty()) given |= kStation;
    if (!o.serverUri.empty()) given |= kServer;
    if (o.serial || !o.fileName.empty() || !o.since.empty() || !o.until.empty() ||
        !o.outcome.empty() || o.csv) {
        given |= kFilters;
    }
    return given;
}

// The mistakes that only the whole command line shows; empty when none.
std::string Mistake(const Options& o, const CommandRule& rule) {
    // For probe --yes the given bits are kAnswer, 4, and the rule allows kPort | kTrace, 1 + 2 =
    // 3; 4 & ~3 leaves 4, so the option is refused.
    if ((GivenOptions(o) & ~rule.options) != 0) {
        return Tr("an option that this command does not take",
                  "параметр, который эта команда не принимает");
    }
    if (o.ports.size() > 1 && (rule.options & kManyPorts) == 0) {
        return Tr("--port is given more than once", "--port задан более одного раза");
    }
    // A single --port all passes the count above, so it needs this test of its own.
    if (std::find(o.ports.begin(), o.ports.end(), "all") != o.ports.end() &&
        (rule.options & kManyPorts) == 0) {
        return Tr("--port all is batch's alone", "--port all принимает только batch");
    }
    if (o.files.size() < rule.minFiles || o.files.size() > rule.maxFiles) {
        return FilesMistake(rule);
    }
    // Only load and batch get this far with --no-record, as no other row has kRecording.
    if (o.noRecord && (!o.journalPath.empty() || !o.serverUri.empty())) {
        return Tr("--no-record excludes --journal and --server",
                  "--no-record несовместим с --journal и --server");
    }
    if (o.json && o.csv)
        return Tr("--json and --csv exclude each other", "--json и --csv несовместимы");
    return {};
}

}  // namespace

// Returns nullopt with error set at the first mistake. Checks that need the command wait until the
// loop is over, since options may stand before it.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop does not read it again as an argument. An empty
        // value counts as missing.
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size() || args[i + 1].empty()) {
                error = a + Tr(" needs a value", " требует значения");
                return false;
            }
            into = args[++i];
            return true;
        };
        // Help ends the parsing at once: nothing after it is read and no rule is applied, but a
        // mistake before it has already returned.
        if (a == "--help" || a == "-h") {
            o.command = "help";
            return o;
        }
        if (a == "--version") {
            o.command = "version";
            return o;
        }
        if (a == "--json") {
            o.json = true;
        } else if (a == "--csv") {
            o.csv = true;
        } else if (a == "--probe") {
            o.probe = true;
        } else if (a == "--no-record") {
            o.noRecord = true;
        } else if (a == "--yes" || a == "--no") {
            // Repeating the same answer is allowed; only a change of answer is refused.
            if (o.answer && *o.answer != (a == "--yes")) {
                error = Tr("--yes and --no exclude each other", "--yes и --no несовместимы");
                return std::nullopt;
            }
            o.answer = a == "--yes";
        } else if (a == "--port") {
            std::string text;
            if (!value(text)) return std::nullopt;
            if (!SoundPortText(text)) {
                error = Tr("--port takes a number from 1 to 16 or a port's name",
                           "--port: номер от 1 до 16 или имя порта");
                return std::nullopt;
            }
            // port keeps the last one given, ports all of them in order. GivenOptions looks at
            // port, Mistake at ports.
            o.port = text;
            o.ports.push_back(text);
        } else if (a == "--serial") {
            std::string text;
            int serial = 0;
            if (!value(text)) return std::nullopt;
            if (!ParseSerial(text, serial)) {
                error = Tr("--serial takes a serial number", "--serial: серийный номер");
                return std::nullopt;
            }
            o.serial = serial;
        } else if (a == "--since" || a == "--until") {
            std::string& into = a == "--since" ? o.since : o.until;
            if (!value(into)) return std::nullopt;
            if (!IsDate(into)) {
                error = a + Tr(" takes a date, YYYY-MM-DD, or a UTC time, YYYY-MM-DDTHH:MM:SSZ",
                               ": дата ГГГГ-ММ-ДД или время UTC ГГГГ-ММ-ДДTЧЧ:ММ:ССZ");
                return std::nullopt;
            }
        } else if (a == "--outcome") {
            if (!value(o.outcome)) return std::nullopt;
            // The name is only checked here and stays in the options as text.
            if (!RecordOutcomeFromName(o.outcome)) {
                error =
                    Tr("--outcome takes loaded, declined, refused, failed, interrupted, "
                       "skipped or unfinished",
                       "--outcome: loaded, declined, refused, failed, interrupted, skipped "
                       "или unfinished");
                return std::nullopt;
            }
        } else if (a == "--trace" || a == "--report" || a == "--journal" || a == "--station" ||
                   a == "--operator" || a == "--server" || a == "--file") {
            // The last branch needs no test, as --operator is the one name left.
            std::string& into = a == "--trace"     ? o.tracePath
                                : a == "--report"  ? o.reportPath
                                : a == "--journal" ? o.journalPath
                                : a == "--station" ? o.station
                                : a == "--server"  ? o.serverUri
                                : a == "--file"    ? o.fileName
                                                   : o.operatorName;
            if (!value(into)) return std::nullopt;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not come here: it is taken as a word, like the command or a file.
            error = Tr("unknown option ", "неизвестный параметр ") + a;
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.files.push_back(a);
        }
    }
    const CommandRule* rule = RuleOf(o.command);
    if (rule == nullptr) {
        error = o.command.empty() ? Tr("no command given", "не задана команда")
                                  : Tr("unknown command ", "неизвестная команда ") + o.command;
        return std::nullopt;
    }
    // Also leaves error empty when there is no mistake.
    error = Mistake(o, *rule);
    if (!error.empty()) return std::nullopt;
    if (o.command == "records") {
        // The action arrives among the files, where the loop puts each word after the command. It
        // is copied out before they are cleared; without one the action is list.
        o.action = o.files.empty() ? "list" : o.files.front();
        o.files.clear();
        if (o.action != "list" && o.action != "verify" && o.action != "sync" &&
            o.action != "init") {
            error = FilesMistake(*rule);
            return std::nullopt;
        }
        // Filters and the CSV belong to the list.
        if (o.action != "list" && (GivenOptions(o) & (kFilters | kStation)) != 0) {
            // The row in kRules allows these for records as a whole, so Mistake let them pass.
            // --journal and --server stay allowed with every action.
            error = Tr("an option that this command does not take",
                       "параметр, который эта команда не принимает");
            return std::nullopt;
        }
    }
    return o;
}

}  // namespace varnok::tool
