#pragma once
// A PostgreSQL server of the test's own, kept by `private_postgres.py serve`
// (tests/support/, the one place that knows the steps): a fresh cluster, a
// private socket folder, a free loopback port, stopped by its PID once the
// pipe to the script closes, which it does also when the test dies.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace varnok::test {

class PrivatePostgres {
public:
    // The superuser, who logs in over the private socket without a password.
    static constexpr const char* kSuperuser = "postgres";
    // The script's exit status when the machine has no PostgreSQL server.
    static constexpr int kUnavailable = 77;

    // Starts the server; Available() is false when the machine has none.
    // script: the path of private_postgres.py; templates: a folder where a
    // fresh cluster is kept for the next start (the build's), or "".
    PrivatePostgres(const std::string& script, const std::string& templates) {
        int toScript[2];
        int fromScript[2];
        // Close-on-exec: no other child of the test holds the pipe open.
        if (pipe2(toScript, O_CLOEXEC) != 0 || pipe2(fromScript, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        std::vector<std::string> args{script, "serve"};
        if (!templates.empty()) args.insert(args.end(), {"--templates", templates});
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            dup2(toScript[0], STDIN_FILENO);
            dup2(fromScript[1], STDOUT_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(toScript[0]);
        close(fromScript[1]);
        keep_ = toScript[1];
        std::string line;
        char c = 0;
        for (ssize_t n; (n = read(fromScript[0], &c, 1)) != 0 && c != '\n';) {
            if (n > 0) line += c;
            if (n < 0 && errno != EINTR) break;
        }
        close(fromScript[0]);
        if (line.empty()) {
            const int status = Stop();
            if (status == kUnavailable) return;
            throw std::runtime_error("the private PostgreSQL server did not start");
        }
        const nlohmann::json server = nlohmann::json::parse(line);
        socketDir_ = server.at("socket_dir").get<std::string>();
        port_ = server.at("port").get<int>();
        available_ = true;
    }
    ~PrivatePostgres() { Stop(); }
    PrivatePostgres(const PrivatePostgres&) = delete;
    PrivatePostgres& operator=(const PrivatePostgres&) = delete;

    bool Available() const { return available_; }
    int Port() const { return port_; }

    // Stops the server and waits until it and its folder have gone; the
    // script's exit status.
    int Stop() {
        if (pid_ <= 0) return -1;
        close(keep_);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The superuser over the private socket.
    std::string SuperuserConninfo(const std::string& db = "postgres") const {
        return "host=" + socketDir_ + " port=" + std::to_string(port_) + " user=" + kSuperuser +
               " dbname=" + db;
    }

    // A role over the loopback port, as a bench connects; the password
    // comes from PGPASSFILE unless given here.
    std::string Uri(const std::string& role, const std::string& db,
                    const std::string& password = "") const {
        return "postgresql://" + role + (password.empty() ? "" : ":" + password) +
               "@127.0.0.1:" + std::to_string(port_) + "/" + db;
    }

    // Runs SQL as the superuser: "" when it succeeded, else the server's
    // message.
    std::string Exec(const std::string& sql, const std::string& db = "postgres") const {
        std::optional<std::string> ignored;
        return Query(sql, db, ignored);
    }

    // The first value of the first row of a query as the superuser;
    // nullopt when the query failed, gave no row or a null.
    std::optional<std::string> Value(const std::string& sql,
                                     const std::string& db = "postgres") const {
        std::optional<std::string> value;
        return Query(sql, db, value).empty() ? value : std::nullopt;
    }

private:
    std::string Query(const std::string& sql, const std::string& db,
                      std::optional<std::string>& first) const {
        PGconn* conn = PQconnectdb(SuperuserConninfo(db).c_str());
        std::string error;
        if (PQstatus(conn) != CONNECTION_OK) {
            error = PQerrorMessage(conn);
        } else {
            PQsetNoticeProcessor(
                conn, [](void*, const char*) {}, nullptr);
            PGresult* result = PQexec(conn, sql.c_str());
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
                error = PQresultErrorMessage(result);
                if (error.empty()) error = "the statement failed";
            } else if (PQntuples(result) > 0 && PQnfields(result) > 0 &&
                       !PQgetisnull(result, 0, 0)) {
                first = PQgetvalue(result, 0, 0);
            }
            PQclear(result);
        }
        PQfinish(conn);
        return error;
    }

    pid_t pid_ = -1;
    int keep_ = -1;  // the pipe the script keeps the server for
    bool available_ = false;
    std::string socketDir_;
    int port_ = 0;
};

}  // namespace varnok::test
