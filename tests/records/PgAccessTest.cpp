// Who may do what on the shared server, and what a bench is told when it
// cannot get in: the bench role adds and reads but makes no tables, a wrong
// or missing password is a refused login that never shows a password, and
// a server that is down or silent is reported within the connect time-out.
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>

#include "PgServerFixture.h"
#include "PgTestRecords.h"

namespace varnok::test {
namespace {

// A loopback socket of the test's: listening (connections complete, and
// nothing ever answers them) or only bound (connections are refused).
class LoopbackSocket {
public:
    // A failed socket() gives -1, which bind then rejects, so the one throw below covers that step
    // too.
    explicit LoopbackSocket(bool listening) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays zero, which lets the system pick a free one; getsockname then writes the
        // chosen port back into the same structure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The order matters: the port is known only after bind, and listen runs only for the
        // silent kind of socket.
        if (bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            (listening && listen(fd_, 8) != 0)) {
            throw std::runtime_error("no loopback socket");
        }
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackSocket() { close(fd_); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;
    int Port() const { return port_; }

private:
    int fd_;
    int port_ = 0;
};

// How long a failed open may take at most: the connect time-out (5 s) with
// room for a busy machine, far below a hang.
constexpr auto kOpenBound = std::chrono::seconds(30);

// The same connection is used before and after the GRANTs, so they take effect without a new
// login.
TEST_F(PgServerTest, BenchRoleAddsAndReadsButMakesNoTables) {
    ASSERT_NE(InitedAsAdmin(), nullptr);
    const auto bench = Open(kBenchRole);
    ASSERT_NE(bench, nullptr);
    const std::vector<tool::LoadRecord> records = StationRecords("bench-7", 5);
    std::string error;
    // The tables exist by now, but the role has no rights on them, and the message must name the
    // GRANT that is lacking.
    EXPECT_FALSE(bench->Push(records, error));
    EXPECT_NE(error.find("grants it SELECT on varnok_schema"), std::string::npos) << error;

    GrantBench();
    EXPECT_TRUE(bench->Push(records, error)) << error;
    EXPECT_TRUE(bench->Push(records, error)) << error;  // again: nothing to add
    // Five records were pushed twice; a listing of five shows that the second push added none.
    const std::optional<std::vector<tool::LoadRecord>> listed = bench->List({}, error);
    ASSERT_TRUE(listed) << error;
    EXPECT_EQ(listed->size(), records.size());
    EXPECT_TRUE(bench->Chains(error)) << error;

    // Init is refused even though the tables are already there and the role may add to them. The
    // count below, read as the superuser, shows that the refused Init left the five records in
    // place.
    EXPECT_FALSE(bench->Init(error));
    EXPECT_NE(error.find("may not create the records tables"), std::string::npos) << error;
    EXPECT_EQ(Value("SELECT count(*) FROM varnok_records"), std::to_string(records.size()));
}

// Asks PostgreSQL itself what the documented GRANTs amount to, rather than trying each change.
// has_table_privilege comes back as the text "f" when the right is absent.
TEST_F(PgServerTest, BenchRoleGetsNoRightToChangeOrDelete) {
    ASSERT_NE(InitedAsAdmin(), nullptr);
    GrantBench();
    for (const char* privilege : {"UPDATE", "DELETE", "TRUNCATE", "TRIGGER"}) {
        SCOPED_TRACE(privilege);
        EXPECT_EQ(Value("SELECT has_table_privilege('" + std::string(kBenchRole) +
                        "', 'varnok_records', '" + privilege + "')"),
                  "f");
    }
}

// Sends a wrong password along each route libpq offers, and once none at all. The message must
// name the server and the reason, and neither the message nor the server's name may contain a
// password.
TEST_F(PgServerTest, RefusedLoginSaysSoAndShowsNoPassword) {
    ASSERT_NE(InitedAsAdmin(), nullptr);
    GrantBench();
    const std::string wrong = "Wr0ng-secret-5521";
    const std::string port = std::to_string(server_->Port());
    // Declared outside the loop because the cases hold only the paths of the files written here.
    const TempDir files;
    struct Case {
        const char* name;
        std::string uri;
        std::string passFile;     // PGPASSFILE
        std::string envPassword;  // PGPASSWORD, when not empty
        const char* says;
    };
    // A password in the address or in PGPASSWORD takes precedence over the password file in libpq.
    // The first and last cases can therefore keep the suite's file, which holds the right
    // password, and still be refused. The cases that pass nothing in the address replace that file
    // with a wrong or empty one; otherwise the right password would be found and the login would
    // succeed.
    const std::vector<Case> cases{
        {"password in the URI", server_->Uri(kBenchRole, db_, wrong), passFile_, "",
         "password authentication failed"},
        {"password file", server_->Uri(kBenchRole, db_),
         WritePassFile(files, "wrong", "*:*:*:" + std::string(kBenchRole) + ":" + wrong + "\n"), "",
         "password authentication failed"},
        {"PGPASSWORD", server_->Uri(kBenchRole, db_), WritePassFile(files, "empty", ""), wrong,
         "password authentication failed"},
        {"no password anywhere", server_->Uri(kBenchRole, db_), WritePassFile(files, "none", ""),
         "", "asks for a password and none was found"},
        {"connection string",
         "host=127.0.0.1 port=" + port + " dbname=" + db_ + " user=" + kBenchRole + " password='" +
             wrong + "'",
         passFile_, "", "password authentication failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("PGPASSFILE", c.passFile.c_str(), 1);
        // PGPASSWORD is left unset rather than set empty, so the "no password anywhere" case
        // really has none.
        if (!c.envPassword.empty()) setenv("PGPASSWORD", c.envPassword.c_str(), 1);
        std::string error;
        const auto server = records::OpenPgServer(c.uri, error);
        const std::string name = records::ServerName(c.uri);
        // The environment belongs to the whole process, so the suite's settings are put back
        // before the next case or test opens a server. Both calls that depend on the case's
        // settings are done by now.
        unsetenv("PGPASSWORD");
        setenv("PGPASSFILE", passFile_.c_str(), 1);
        EXPECT_EQ(server, nullptr);
        EXPECT_NE(error.find("login to 127.0.0.1:" + port + "/" + db_ + " refused"),
                  std::string::npos)
            << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // The right password is looked for as well, since in two cases it lies in the password
        // file while the wrong one is being refused.
        for (const std::string& password : {wrong, std::string(kBenchPassword)}) {
            EXPECT_EQ(error.find(password), std::string::npos) << error;
            EXPECT_EQ(name.find(password), std::string::npos) << name;
        }
    }
}

// The two sockets fail in different ways. The bound one refuses the connection at once; on the
// listening one the system completes the connection, but no reply follows, so only the time-out
// ends the wait.
TEST_F(PgServerTest, ServerThatIsDownOrSilentIsReportedWithinTheTimeout) {
    const LoopbackSocket bound(false);
    const LoopbackSocket silent(true);
    // Both sockets stay open through the loop, which keeps another program from taking their ports
    // meanwhile.
    for (const LoopbackSocket* socket : {&bound, &silent}) {
        const std::string uri = "postgresql://" + std::string(kBenchRole) +
                                "@127.0.0.1:" + std::to_string(socket->Port()) + "/" + db_;
        SCOPED_TRACE(uri);
        // A steady clock is used so that a change of the system time cannot distort the measured
        // wait.
        const auto start = std::chrono::steady_clock::now();
        std::string error;
        EXPECT_EQ(records::OpenPgServer(uri, error), nullptr);
        EXPECT_LT(std::chrono::steady_clock::now() - start, kOpenBound);
        EXPECT_NE(error.find("127.0.0.1:" + std::to_string(socket->Port()) + "/" + db_ +
                             " does not answer"),
                  std::string::npos)
            << error;
    }
}

// Runs a server of its own, because stopping the suite's shared one would break the tests that
// follow.
TEST_F(PgServerTest, ServerStoppedAfterTheOpenIsReportedNotWaitedFor) {
    PrivatePostgres own(VARNOK_PRIVATE_POSTGRES, VARNOK_POSTGRES_TEMPLATES);
    // SetUp has already skipped the test on a machine without PostgreSQL, so a server that is
    // unavailable here is a failure.
    ASSERT_TRUE(own.Available());
    std::string error;
    const auto server = records::OpenPgServer(own.SuperuserConninfo(), error);
    ASSERT_NE(server, nullptr) << error;
    ASSERT_TRUE(server->Init(error)) << error;
    // Stopped only after the open and Init have succeeded, so the calls below start from a
    // connection that once worked.
    own.Stop();
    // One start time covers Push and List together, so both failures have to fit within the bound.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server->Push(StationRecords("bench-9", 2), error));
    EXPECT_NE(error.find("was lost and could not be made again"), std::string::npos) << error;
    EXPECT_FALSE(server->List({}, error));
    EXPECT_NE(error.find("was lost"), std::string::npos) << error;
    EXPECT_LT(std::chrono::steady_clock::now() - start, kOpenBound);
}

}  // namespace
}  // namespace varnok::test
