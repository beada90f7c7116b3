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
        "  varnok --help | --version\n"
        "See varnok(1).\n",
        "Использование:\n"
        "  varnok ports [--probe] [--json]\n"
        "  varnok probe [--port N] [--json] [--trace ФАЙЛ]\n"
        "  varnok inspect ФАЙЛ... [--json]\n"
        "  varnok load ФАЙЛ [--port N] [--yes | --no] [--json] [--trace ФАЙЛ]\n"
        "  varnok --help | --version\n"
        "Подробнее: varnok(1).\n");
}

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
        } else if (a == "--trace") {
            if (!value(o.tracePath)) return std::nullopt;
        } else if (a.size() > 1 && a[0] == '-') {
            error = Tr("unknown option ", "неизвестный параметр ") + a;
            return std::nullopt;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.files.push_back(a);
        }
    }
    const std::string& c = o.command;
    if (c != "ports" && c != "probe" && c != "inspect" && c != "load") {
        error = c.empty() ? Tr("no command given", "не задана команда")
                          : Tr("unknown command ", "неизвестная команда ") + c;
        return std::nullopt;
    }
    const bool talks = c == "probe" || c == "load";
    if ((o.port && !talks) || (!o.tracePath.empty() && !talks) || (o.answer && c != "load") ||
        (o.probe && c != "ports")) {
        error = Tr("an option that this command does not take",
                   "параметр, который эта команда не принимает");
        return std::nullopt;
    }
    if ((c == "inspect" && o.files.empty()) || (c == "load" && o.files.size() != 1) ||
        ((c == "ports" || c == "probe") && !o.files.empty())) {
        error = c == "load" ? Tr("load takes exactly one file", "load принимает ровно один файл")
                : c == "inspect"
                    ? Tr("inspect needs at least one file", "inspect требует хотя бы один файл")
                    : Tr("this command takes no file", "эта команда не принимает файлов");
        return std::nullopt;
    }
    return o;
}

}  // namespace varnok::tool
