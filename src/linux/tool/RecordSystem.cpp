/*
 * Fills an Environment with what the records of loads take from the system. ProvideRecords works
 * out the host name, login name and default journal path once and stores them as values, while
 * variable lookups and the opening of journal and server are stored as functions to be called
 * later. No folder is made until openJournal is called with makeFolder set.
 */
#include "linux/tool/RecordSystem.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "records/PgServer.h"
#include "records/SqliteJournal.h"

namespace varnok::tool {

namespace {

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

std::string HostName() {
    // Zeroed, and one byte longer than the size passed on, so a name that gets cut still ends in a
    // null byte.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

// The result points to storage that a later getpwuid call may overwrite, so callers copy what they
// need at once.
const passwd* User() { return getpwuid(geteuid()); }

std::string LoginName() {
    const passwd* user = User();
    if (user != nullptr && user->pw_name != nullptr) return user->pw_name;
    return "uid " + std::to_string(geteuid());
}

// $XDG_DATA_HOME/varnok/records.sqlite, or under ~/.local/share when that
// is unset or not an absolute path.
std::string DefaultJournalPath() {
    std::optional<std::string> data = Variable("XDG_DATA_HOME");
    if (!data || data->empty() || (*data)[0] != '/') {
        std::optional<std::string> home = Variable("HOME");
        if (!home || home->empty()) {
            const passwd* user = User();
            // With neither HOME nor a password entry the path is empty, not a guess.
            if (user == nullptr || user->pw_dir == nullptr) return {};
            home = user->pw_dir;
        }
        data = *home + "/.local/share";
    }
    return *data + "/varnok/records.sqlite";
}

// Makes the folders of path that are missing, for this user alone.
bool MakeFolderOf(const std::string& path, std::string& error) {
    // Starts after the leading slash so that the root is not tried. For /a/b/records.sqlite it
    // makes /a, then /a/b; the part after the last slash is never made.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            error = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

}  // namespace

void ProvideRecords(Environment& env) {
    env.variable = Variable;
    env.hostName = HostName();
    env.loginName = LoginName();
    env.defaultJournalPath = DefaultJournalPath();
    env.openJournal = [](const std::string& path, bool makeFolder,
                         std::string& error) -> std::unique_ptr<RecordJournal> {
        if (makeFolder && !MakeFolderOf(path, error)) return nullptr;
        return records::OpenSqliteJournal(path, error);
    };
    env.openServer = records::OpenPgServer;
    env.serverName = records::ServerName;
}

}  // namespace varnok::tool
