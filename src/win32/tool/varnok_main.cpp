// varnok.exe: the engineer's companion to VarnokLoader on Windows, a
// console program.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "tool/Language.h"
#include "tool/ToolMain.h"
#include "win32/text/WideText.h"
#include "win32/tool/SystemFolders.h"
#include "win32/tool/SystemPorts.h"

namespace {

bool IsConsole(DWORD which) {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// A console that redraws lines in place (batch's live lines) takes the
// terminal's control sequences; false where the console cannot (before
// Windows 10), so batch prints one line per event there.
bool RedrawsInPlace(DWORD which) {
    const HANDLE h = GetStdHandle(which);
    DWORD mode = 0;
    if (GetConsoleMode(h, &mode) == 0) return false;
    return SetConsoleMode(h, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

// One line typed at the console, as UTF-8 whatever the console's code page.
std::optional<std::string> ReadAnswerLine() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line;
    for (;;) {
        wchar_t c = 0;
        DWORD got = 0;
        if (!ReadConsoleW(in, &c, 1, &got, nullptr) || got == 0) {
            if (line.empty()) return std::nullopt;
            break;
        }
        if (c == L'\n') break;
        if (c == 0x1A && line.empty()) return std::nullopt;  // Ctrl+Z: the end of input
        if (c != L'\r') line += c;
    }
    return varnok::win32::ToUtf8(line);
}

// batch's stop: Ctrl+C and Ctrl+Break call it instead of ending the program.
std::mutex stopLock;
std::function<void()> onStop;

BOOL WINAPI OnConsoleStop(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;
    const std::lock_guard<std::mutex> lock(stopLock);
    if (!onStop) return FALSE;
    onStop();
    return TRUE;
}

// Releasing it gives Ctrl+C back its usual course.
struct ConsoleStopCatch {
    explicit ConsoleStopCatch(std::function<void()> stop) {
        {
            const std::lock_guard<std::mutex> lock(stopLock);
            onStop = std::move(stop);
        }
        SetConsoleCtrlHandler(OnConsoleStop, TRUE);
    }
    ConsoleStopCatch(const ConsoleStopCatch&) = delete;
    ConsoleStopCatch& operator=(const ConsoleStopCatch&) = delete;
    ~ConsoleStopCatch() {
        SetConsoleCtrlHandler(OnConsoleStop, FALSE);
        const std::lock_guard<std::mutex> lock(stopLock);
        onStop = nullptr;
    }
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
    using namespace varnok;
    // Every line is UTF-8; the console shows it so.
    SetConsoleOutputCP(CP_UTF8);
    tool::SetLanguage(PRIMARYLANGID(GetUserDefaultUILanguage()) == LANG_RUSSIAN
                          ? tool::Language::Russian
                          : tool::Language::English);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(win32::ToUtf8(argv[i]));

    SteadyClock clock;
    tool::Environment env(clock, stdout, stderr);
    env.inputIsTerminal = IsConsole(STD_INPUT_HANDLE);
    env.errIsTerminal = IsConsole(STD_ERROR_HANDLE);
    env.outIsTerminal = IsConsole(STD_OUTPUT_HANDLE);
    const bool outRedraws = RedrawsInPlace(STD_OUTPUT_HANDLE);
    const bool errRedraws = RedrawsInPlace(STD_ERROR_HANDLE);
    env.redrawsInPlace = (outRedraws || !env.outIsTerminal) && (errRedraws || !env.errIsTerminal);
    env.readLine = [&]() -> std::optional<std::string> {
        if (env.inputIsTerminal) return ReadAnswerLine();
        char buffer[256];
        if (std::fgets(buffer, sizeof buffer, stdin) == nullptr) return std::nullopt;
        return std::string(buffer);
    };
    env.openFile = [](const std::string& path, const char* mode) -> std::FILE* {
        std::wstring widePath;
        std::wstring wideMode;
        if (!win32::ToWide(path, widePath) || !win32::ToWide(mode, wideMode)) return nullptr;
        return _wfopen(widePath.c_str(), wideMode.c_str());
    };
    // The clock keeps no state: every port layer, batch's workers' too,
    // runs on it.
    tool::ProvidePorts(env, clock);
    tool::SystemFolders folders;
    env.folders = &folders;
    env.catchStops = [](std::function<void()> stop) -> std::shared_ptr<void> {
        return std::make_shared<ConsoleStopCatch>(std::move(stop));
    };
    // The station and operator that batch's report names; this edition
    // keeps no journal yet (env.openJournal stays unset).
    wchar_t name[256] = {};
    DWORD length = 256;
    if (GetComputerNameW(name, &length)) env.hostName = win32::ToUtf8(std::wstring(name, length));
    length = 256;
    if (GetUserNameW(name, &length) && length > 0) {
        env.loginName = win32::ToUtf8(std::wstring(name, length - 1));  // less its terminating null
    }
    return tool::RunTool(args, env);
}
