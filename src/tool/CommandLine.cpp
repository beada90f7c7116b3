#include <cstdlib>

#include "tool/Language.h"
#include "tool/ToolMain.h"

namespace varnok::tool {

namespace {

bool ParsePortNumber(const std::string& text, int& port) {
    if (text.empty() || text.size() > 2) return false;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    port = std::atoi(text.c_str());
    return port >= 1 && port <= 16;
}

}  // namespace

std::string UsageText() {
    return Tr(
        "Usage:\n"
        "  varnok ports [--probe] [--json]\n"
        "  varnok probe [--port N] [--json] [--trace FILE]\n"
        "  varnok inspect FILE... [--json]\n"
        "  varnok load FILE [--port N] [--yes | --no] [--json] [--trace FILE]\n"
        "  varnok batch FOLDER [--port N]... [--yes | --no] [--report FILE] [--json]\n"
        "  varnok --help | --version\n"
        "See varnok(1).\n",
        "Использование:\n"
        "  varnok ports [--probe] [--json]\n"
        "  varnok probe [--port N] [--json] [--trace ФАЙЛ]\n"
        "  varnok inspect ФАЙЛ... [--json]\n"
        "  varnok load ФАЙЛ [--port N] [--yes | --no] [--json] [--trace ФАЙЛ]\n"
        "  varnok batch ПАПКА [--port N]... [--yes | --no] [--report ФАЙЛ] [--json]\n"
        "  varnok --help | --version\n"
        "Подробнее: varnok(1).\n");
}

namespace {

// What each command takes: one row per command.
struct CommandRule {
    const char* name;
    bool port;       // --port N
    bool trace;      // --trace FILE
    bool answer;     // --yes, --no
    bool probe;      // --probe
    bool manyPorts;  // --port more than once
    bool report;     // --report FILE
    std::size_t minFiles;
    std::size_t maxFiles;
};

constexpr std::size_t kAnyNumber = 1000000;

constexpr CommandRule kRules[] = {
    {"ports", false, false, false, true, false, false, 0, 0},
    {"probe", true, true, false, false, false, false, 0, 0},
    {"inspect", false, false, false, false, false, false, 1, kAnyNumber},
    {"load", true, true, true, false, false, false, 1, 1},
    {"batch", true, false, true, false, true, true, 1, 1},
};

const CommandRule* RuleOf(const std::string& command) {
    for (const CommandRule& rule : kRules) {
        if (command == rule.name) return &rule;
    }
    return nullptr;
}

// The mistake in the number of files, in the user's language.
std::string FilesMistake(const CommandRule& rule) {
    if (rule.maxFiles == 0)
        return Tr("this command takes no file", "эта команда не принимает файлов");
    if (rule.maxFiles == 1 && std::string(rule.name) == "batch")
        return Tr("batch takes exactly one folder", "batch принимает ровно одну папку");
    if (rule.maxFiles == 1)
        return Tr("load takes exactly one file", "load принимает ровно один файл");
    return Tr("inspect needs at least one file", "inspect требует хотя бы один файл");
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= args.size()) {
                error = a + Tr(" needs a value", " требует значения");
                return false;
            }
            into = args[++i];
            return true;
        };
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
        } else if (a == "--probe") {
            o.probe = true;
        } else if (a == "--yes" || a == "--no") {
            if (o.answer && *o.answer != (a == "--yes")) {
                error = Tr("--yes and --no exclude each other", "--yes и --no несовместимы");
                return std::nullopt;
            }
            o.answer = a == "--yes";
        } else if (a == "--port") {
            std::string text;
            int port = 0;
            if (!value(text)) return std::nullopt;
            if (!ParsePortNumber(text, port)) {
                error = Tr("--port takes a number from 1 to 16", "--port: номер от 1 до 16");
                return std::nullopt;
            }
            o.port = port;
            o.ports.push_back(port);
        } else if (a == "--trace") {
            if (!value(o.tracePath)) return std::nullopt;
        } else if (a == "--report") {
            if (!value(o.reportPath)) return std::nullopt;
        } else if (a.size() > 1 && a[0] == '-') {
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
    if ((o.port && !rule->port) || (!o.tracePath.empty() && !rule->trace) ||
        (o.answer && !rule->answer) || (o.probe && !rule->probe) ||
        (!o.reportPath.empty() && !rule->report)) {
        error = Tr("an option that this command does not take",
                   "параметр, который эта команда не принимает");
        return std::nullopt;
    }
    if (o.ports.size() > 1 && !rule->manyPorts) {
        error = Tr("--port is given more than once", "--port задан более одного раза");
        return std::nullopt;
    }
    if (o.files.size() < rule->minFiles || o.files.size() > rule->maxFiles) {
        error = FilesMistake(*rule);
        return std::nullopt;
    }
    return o;
}

}  // namespace varnok::tool
