/*
 * Turns the simulator's command line into one SimOptions. ParseSimOptions sets the --meter specs
 * apart, applies the remaining options as defaults, then copies these defaults for each spec and
 * applies the spec's own options with the same ParseLineArgs. Last it checks that no two meters of
 * the bench were given the same path. Refused values end in std::invalid_argument by way of Bad,
 * so a caller gets a complete result or an exception. The usage text states option names and
 * defaults a second time and must be kept in step by hand.
 */
#include "sim/SimOptions.h"

#include <cctype>
#include <stdexcept>
#include <utility>

namespace varnok::sim {

namespace {

// Refuses an option value: the message names the option, what is wrong and
// the value given.
[[noreturn]] void Bad(const std::string& text) { throw std::invalid_argument(text); }
// Joins the parts with colons, so 300 given for --type reads "--type: too large: 300".
[[noreturn]] void Bad(const std::string& option, const char* what, const std::string& text) {
    std::string message = option;
    message.append(": ").append(what).append(": ").append(text);
    Bad(message);
}

unsigned long ParseNumber(const std::string& option, const std::string& text, unsigned long max) {
    std::size_t used = 0;
    unsigned long v = 0;
    try {
        v = std::stoul(text, &used, 0);  // decimal, or hexadecimal with 0x
    } catch (const std::exception&) {
        // stoul throws when no number can be read and when the value does not fit an unsigned
        // long; both are reported this way. Bad never returns, so v is set from here on.
        Bad(option, "not a number", text);
    }
    // used counts the characters stoul consumed: "12x" gives 2 of 3 and is refused. stoul would
    // also take "-1" and wrap it to a huge value, hence the look at the first character.
    if (used != text.size() || text[0] == '-') Bad(option, "not a number", text);
    if (v > max) Bad(option, "too large", text);
    return v;
}

std::uint8_t ParseByte(const std::string& option, const std::string& text) {
    // The limit of 255 is checked before the cast, so the cast loses nothing.
    return static_cast<std::uint8_t>(ParseNumber(option, text, 255));
}

// Exactly count bytes written as hexadecimal digit pairs, with or without 0x.
std::vector<std::uint8_t> ParseHexBytes(const std::string& option, std::string text,
                                        std::size_t count) {
    // rfind with position 0 matches only at the start of the text. The prefix has to go before the
    // length is compared.
    if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
    // After this test the length is even, so text[i + 1] in the loop below stays inside the
    // string.
    if (text.size() != count * 2) {
        Bad(option + ": expected " + std::to_string(count * 2) + " hexadecimal digits");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        // Both characters are checked because stoul alone would accept "5g" as 5. The casts are
        // needed since isxdigit is undefined for a negative char.
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            Bad(option, "not hexadecimal", text);
        }
        // Each pair becomes one byte in the order written: 39303132 gives 0x39, 0x30, 0x31, 0x32.
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

// Pads a single digit, so "5" is read as "05". The value is hexadecimal even without 0x: "30"
// gives 0x30 here, while ParseByte makes it 30.
std::uint8_t ParseHexByte(const std::string& option, const std::string& text) {
    return ParseHexBytes(option, text.size() == 1 ? "0" + text : text, 1)[0];
}

template <std::size_t N>
void CopyInto(std::array<std::uint8_t, N>& to, const std::vector<std::uint8_t>& from) {
    // Reads N bytes without looking at the vector's size; callers must ask ParseHexBytes for as
    // many bytes as the array holds.
    for (std::size_t i = 0; i < N; ++i) to[i] = from[i];
}

// checkCodedOnly leaves just the two replies whose check code can be spoilt. Reply::None has no
// name here; --flood-after, which needs it, handles "open" itself. No return follows the last line
// because Bad does not come back.
Reply ParseReply(const std::string& option, const std::string& text, bool checkCodedOnly) {
    if (text == "ident") return Reply::Identification;
    if (text == "state") return Reply::State;
    if (!checkCodedOnly && text == "start") return Reply::Start;
    if (!checkCodedOnly && text == "final") return Reply::Final;
    Bad(option, "unknown reply", text);
}

// "REPLY:VALUE": the reply and the text after the colon.
std::pair<Reply, std::string> ParseReplyAnd(const std::string& option, const std::string& text,
                                            const char* expected) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) Bad(option + ": expected " + expected);
    // Splits at the first colon: "ident:3" gives Identification and "3". The second part is not
    // checked here and may be empty, so each caller has to validate it.
    return {ParseReply(option, text.substr(0, colon), false), text.substr(colon + 1)};
}

// The options of one meter and its line, on top of what o holds; help is
// set by --help (null: --help is refused).
void ParseLineArgs(const std::vector<std::string>& args, SimLineOptions& o, bool* help) {
    MeterConfig& m = o.meter;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& opt = args[i];
        // Moves i on to the value, and the loop's own ++i then steps past it; an option must
        // therefore call this exactly once. The next argument is taken whatever it looks like, so
        // "--log --once" names a log file "--once".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) Bad(opt + " needs a value");
            return args[++i];
        };
        // With a null help this branch is skipped, and --help ends as an unknown option at the
        // bottom of the chain.
        if ((opt == "--help" || opt == "-h") && help != nullptr) {
            *help = true;
        } else if (opt == "--type") {
            m.type = ParseByte(opt, value());
        } else if (opt == "--version") {
            m.version = ParseByte(opt, value());
        } else if (opt == "--serial") {
            CopyInto(m.serial, ParseHexBytes(opt, value(), 4));
        } else if (opt == "--scale") {
            m.scale = ParseByte(opt, value());
        } else if (opt == "--protocol") {
            // Each choice writes both flags, so a meter's own protocol fully replaces one given
            // for the whole bench.
            const std::string& p = value();
            if (p == "p2p") {
                m.answersPointToPoint = true;
                m.answersNetwork = false;
            } else if (p == "net") {
                m.answersPointToPoint = false;
                m.answersNetwork = true;
            } else if (p == "both") {
                m.answersPointToPoint = true;
                m.answersNetwork = true;
            } else {
                Bad(opt + ": expected p2p, net or both");
            }
        } else if (opt == "--network-head") {
            CopyInto(m.networkHead, ParseHexBytes(opt, value(), 3));
        } else if (opt == "--state-head") {
            CopyInto(m.stateHead, ParseHexBytes(opt, value(), 8));
        } else if (opt == "--data-length") {
            // Assigning sets the optional, even with 0, and so overrides the length decided by
            // type and version.
            m.dataLength = ParseNumber(opt, value(), 100000);
        } else if (opt == "--silent") {
            // No option sets this back to false, so --silent given outside --meter holds for each
            // meter of the bench.
            m.silent = true;
        } else if (opt == "--bad-crc") {
            m.badCrcOn = ParseReply(opt, value(), true);
        } else if (opt == "--cut") {
            const auto [reply, count] = ParseReplyAnd(opt, value(), "REPLY:N, such as ident:3");
            m.cutShortOn = reply;
            m.cutShortAfter = ParseNumber(opt, count, 100);
        } else if (opt == "--extra") {
            auto [reply, hex] = ParseReplyAnd(opt, value(), "REPLY:HEX, such as state:55");
            // The prefix is removed here because the byte count below comes from the length:
            // "0x5566" would count as 3 bytes instead of 2.
            if (hex.rfind("0x", 0) == 0 || hex.rfind("0X", 0) == 0) hex.erase(0, 2);
            // 64 digits make the 32 bytes of the message. An odd length is refused before the
            // halving below would round it down.
            if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 64) {
                Bad(opt + ": expected 1 to 32 bytes as hexadecimal digit pairs");
            }
            m.extraOn = reply;
            m.extraBytes = ParseHexBytes(opt, hex, hex.size() / 2);
        } else if (opt == "--vanish") {
            const auto [reply, count] = ParseReplyAnd(opt, value(), "REPLY:N, such as state:4");
            m.vanishOn = reply;
            m.vanishAfter = ParseNumber(opt, count, 100);
        } else if (opt == "--flood-after") {
            const std::string& v = value();
            // Reply::None is a real setting here, a flood from the start, and differs from the
            // unset optional, which means no flood.
            m.floodAfter = v == "open" ? Reply::None : ParseReply(opt, v, false);
        } else if (opt == "--flood-byte") {
            m.floodByte = ParseHexByte(opt, value());
        } else if (opt == "--start-reply") {
            m.startReply = ParseHexByte(opt, value());
        } else if (opt == "--final-reply") {
            // Once set, this byte is sent whatever the image's check codes say.
            m.finalReply = ParseHexByte(opt, value());
        } else if (opt == "--final-delay-ms") {
            o.finalDelayMs = static_cast<unsigned>(ParseNumber(opt, value(), 60'000));
        } else if (opt == "--silent-after-start") {
            m.silentAfterStart = true;
        } else if (opt == "--hangup-after") {
            // 0 is a meaningful value, hanging up right after the start reply; only the unset
            // optional means that the meter stays.
            m.hangUpAfterDataBytes = ParseNumber(opt, value(), 100000);
        } else if (opt == "--idle-reset-ms") {
            // Given in milliseconds, kept in microseconds: 2000 becomes 2,000,000. 0 stays 0,
            // which switches the reset off.
            m.idleResetUs = ParseNumber(opt, value(), 3'600'000) * 1000ull;
        } else if (opt == "--device") {
            o.device = value();
        } else if (opt == "--link") {
            o.link = value();
        } else if (opt == "--log") {
            o.logPath = value();
        } else if (opt == "--images") {
            o.imagesPath = value();
        } else if (opt == "--pace") {
            o.paceBaud = static_cast<unsigned>(ParseNumber(opt, value(), 4'000'000));
        } else if (opt == "--once") {
            o.once = true;
        } else {
            Bad("unknown option: " + opt);
        }
    }
}

// One --meter's value, "key=value,key,...", as the options it stands for:
// "--key value", "--key".
std::vector<std::string> MeterSpecArgs(const std::string& spec) {
    // Produces the argument form ParseLineArgs reads: "type=5,silent" becomes "--type", "5",
    // "--silent".
    std::vector<std::string> args;
    std::size_t from = 0;
    // The <= matters for a trailing comma: "once," leaves from equal to the size, and one more
    // round finds the empty item and refuses it. After a normal last item from is size + 1 and the
    // loop ends.
    while (from <= spec.size()) {
        std::size_t comma = spec.find(',', from);
        if (comma == std::string::npos) comma = spec.size();
        const std::string item = spec.substr(from, comma - from);
        from = comma + 1;
        if (item.empty()) Bad("--meter", "empty item", spec);
        const std::size_t equals = item.find('=');
        // Without an equals sign, equals is npos and substr returns the whole item.
        const std::string key = item.substr(0, equals);
        // Specs cannot nest, help belongs to the whole command line, and a leading dash is refused
        // because the dashes are added below.
        if (key == "meter" || key == "help" || key.rfind('-', 0) == 0) {
            Bad("--meter", "not a meter's option", item);
        }
        args.push_back("--" + key);
        // Only the first equals sign divides, so a value may contain more of them; a comma always
        // ends the item. "key=" still pushes an empty value, which keeps the option from taking
        // the next one as its value.
        if (equals != std::string::npos) args.push_back(item.substr(equals + 1));
    }
    return args;
}

// Two meters of a bench never share a terminal, a link or a log.
void CheckBenchSharesNothing(const std::vector<SimLineOptions>& bench) {
    // field is a pointer to a member, so one loop over all pairs serves the four path options.
    // Paths are compared as text.
    const auto check = [&bench](const char* option, auto field) {
        for (std::size_t i = 0; i < bench.size(); ++i) {
            const std::string& a = bench[i].*field;
            // An empty path means that the option was not given, so it is skipped and may occur in
            // several meters.
            for (std::size_t j = i + 1; j < bench.size() && !a.empty(); ++j) {
                if (a == bench[j].*field) Bad(std::string(option) + ": two meters share " + a);
            }
        }
    };
    // Paths inherited from the common options count too: --log a.log outside --meter is refused
    // with two meters, as both would hold a.log.
    check("--device", &SimLineOptions::device);
    check("--link", &SimLineOptions::link);
    check("--log", &SimLineOptions::logPath);
    check("--images", &SimLineOptions::imagesPath);
}

}  // namespace

SimOptions ParseSimOptions(const std::vector<std::string>& args) {
    // The options outside --meter are every meter's; each --meter adds its own.
    std::vector<std::string> common;
    std::vector<std::string> specs;
    // Separating first makes the position of common options irrelevant: one written after a
    // --meter still applies to that meter.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--meter") {
            common.push_back(args[i]);
        } else if (i + 1 < args.size()) {
            // Steps over the spec so that it is not taken for a common option. Specs keep their
            // order, which becomes the order of the bench.
            specs.push_back(args[++i]);
        } else {
            Bad("--meter needs a value");
        }
    }
    SimOptions o;
    // Common options go into o itself, so without --meter it describes the single meter and bench
    // stays empty.
    ParseLineArgs(common, o, &o.help);
    for (const std::string& spec : specs) {
        // Copies only the SimLineOptions part of o, without bench and help. Each meter starts from
        // this fresh copy, so one spec's settings do not reach the next.
        SimLineOptions line = static_cast<const SimLineOptions&>(o);
        // Applied on top of the copy, so a meter's own value replaces the common one.
        ParseLineArgs(MeterSpecArgs(spec), line, nullptr);
        o.bench.push_back(std::move(line));
    }
    // Has to wait until each meter holds its final paths. An empty bench has no pairs and passes.
    CheckBenchSharesNothing(o.bench);
    return o;
}

std::string SimUsage() {
    // A raw string is printed exactly as laid out here, so line breaks and column positions are
    // part of the output. A closing bracket directly followed by a double quote would end it
    // early.
    return R"(Usage: flowmeter-sim [OPTION]...
       flowmeter-sim [OPTION]... --meter SPEC [--meter SPEC]...
Plays one flow meter on a new pseudo-terminal (or on a serial device) for
VarnokLoader. The first line on standard output is the terminal's path.
With --meter it plays a bench: one meter per --meter, each on a terminal of
its own, and prints one path per line in the order of the --meter options.

Numbers are decimal, or hexadecimal with 0x; HEX values are hexadecimal
digits (an optional 0x is allowed).

Instrument:
  --type N              type code (default 7)
  --version N           version number (default 41)
  --serial HEX8         serial bytes s0..s3 (default 39303132)
  --scale N             scale byte, byte 9 of the state reply (default 0)
  --protocol P          identification answered: p2p (0xAA 0x01, default),
                        net (0x01 0x65 0xC0 0x0B) or both; start requests are
                        answered on the same protocols (table types: p2p only)
  --network-head HEX6   bytes 1..3 of the network reply (default 016506)
  --state-head HEX16    bytes 1..8 of the state reply (default 0102030405060708)
  --data-length N       data bytes taken after the start reply (default: 276
                        for table types 2,7,8,9,10 and for type 1 above
                        version 70, 260 for older type 1, 50 for parameter
                        types 0,5,6,11,16; other types ignore the start request)
  --idle-reset-ms N     forget a half-received request or data after N ms of
                        silence (default 2000; 0: never)

Faults:
  --silent              answer nothing at all
  --bad-crc R           wrong check code on reply R: ident or state
  --cut R:N             stop reply R after N bytes; R is ident, state, start
                        or final
  --start-reply HEX     answer to the start request (default 55; any other
                        value means not ready, and no data is taken)
  --final-reply HEX     answer after the data (default 30 when the image's
                        check codes are right, 3F when they are not)
  --final-delay-ms N    send the answer after the data N ms after the last
                        data byte arrived (default 0), as a real 9600-baud
                        line makes the program wait about 300 ms for it
  --silent-after-start  answer the start request, take the data, never answer
  --hangup-after N      vanish after N data bytes (0: right after the start
                        reply): the terminal is closed, the program sees a
                        hang-up, and the simulator exits
  --vanish R:N          send only N bytes of reply R (ident, state, start or
                        final), then vanish as with --hangup-after
  --extra R:HEX         follow reply R with these extra bytes
  --flood-after R       send the flood byte without end once reply R has
                        gone out, or from the start with R = open; requests
                        are still heard and answered
  --flood-byte HEX      the byte a flood repeats (default A5)

Line:
  --device PATH         serve on this serial device (raw, 9600 8N2) instead
                        of a new pseudo-terminal
  --link PATH           also make a symbolic link PATH to the terminal; it is
                        removed on exit
  --log FILE            append a line per byte (seconds, in/out, hex byte), a
                        line per image (kind, check codes ok or bad) and a
                        line when the program closes the port; the seconds
                        count from the first line, which gives the system's
                        monotonic clock at that moment
  --images FILE         append a line per image received: its kind, ok or bad
                        (its check codes) and its bytes in hexadecimal
  --pace BAUD           pace the line as a line of BAUD baud: each byte, in
                        and out, takes 11 bits (start, 8 data, 2 stop); 9600
                        gives 1.15 ms a byte, a table of 276 bytes 0.32 s
                        (default 0: as fast as the terminal takes them)
  --once                exit after the first image has been answered and the
                        program has closed the port (or 3 s later)
  --help                show this text

Bench:
  --meter SPEC          one meter of the bench; SPEC is the meter's own
                        options without their dashes, separated by commas,
                        with = before a value: type=5,serial=36323137,
                        link=/tmp/com2,log=/tmp/com2.log,final-reply=3F.
                        Options outside --meter are every meter's; a
                        meter's own come on top. Meters never share a
                        device, link or log. A meter that hangs up or ends
                        (--once) leaves the bench; the simulator exits when
                        the last one has left.

SIGINT and SIGTERM end the simulator cleanly.
)";
}

}  // namespace varnok::sim
