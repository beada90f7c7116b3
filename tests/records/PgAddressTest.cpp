// How a bench names the server: a postgresql:// URI, a connection string or
// a service of pg_service.conf, each reaching the same database; the name
// messages give it, never with the password; a malformed address reported
// without quoting it.
#include "PgServerFixture.h"
#include "PgTestRecords.h"

namespace varnok::test {
namespace {

constexpr const char* kSecret = "S3cret-in-the-address";

// Needs no server, since the name is worked out from the address alone.
TEST(PgServerName, NamesHostPortAndDatabaseButNeverThePassword) {
    // libpq fills in missing parts of an address from these variables; a value set on the machine
    // would replace the defaults expected below.
    for (const char* variable : {"PGHOST", "PGPORT", "PGDATABASE", "PGUSER"}) unsetenv(variable);
    struct Case {
        std::string conninfo;
        const char* name;
    };
    const std::string secret = kSecret;
    // Missing parts take libpq's defaults: without a port the name shows 5432, and without a
    // database it shows the user's name, so the hostaddr case ends in /bench. A service is named
    // as such, not resolved to a host. The quote in the last case is never closed, so the address
    // cannot be parsed and a fixed text stands in for it.
    const std::vector<Case> cases{
        {"postgresql://bench:" + secret + "@db.example:5433/varnok", "db.example:5433/varnok"},
        {"postgresql://bench:" + secret + "@db.example/varnok", "db.example:5432/varnok"},
        {"host=db.example port=5433 dbname=varnok user=bench password=" + secret,
         "db.example:5433/varnok"},
        {"hostaddr=192.0.2.7 user=bench password='" + secret + "'", "192.0.2.7:5432/bench"},
        {"service=varnok", "service varnok"},
        {"host=db.example password='" + secret + " user=bench", "(a malformed server address)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.conninfo);
        EXPECT_EQ(records::ServerName(c.conninfo), c.name);
    }
}

TEST(PgServerName, MalformedAddressIsReportedWithoutQuotingIt) {
    // The first address has an unclosed quote, the second a keyword with no equals sign; in both
    // the secret sits right where parsing fails.
    for (const std::string& conninfo :
         {"host=db.example password='" + std::string(kSecret) + " user=bench",
          "host=db.example password " + std::string(kSecret)}) {
        SCOPED_TRACE(conninfo);
        std::string error;
        EXPECT_EQ(records::OpenPgServer(conninfo, error), nullptr);
        EXPECT_NE(error.find("the server's address is malformed"), std::string::npos) << error;
        EXPECT_EQ(error.find("S3cret"), std::string::npos) << error;
        // The shorter piece also catches a message that quotes the secret with its first
        // characters cut off.
        EXPECT_EQ(error.find("cret"), std::string::npos) << error;
    }
}

// Each address pushes one new record and then lists the whole database. The third address must see
// three records, which it can only do if the first two reached the same place.
TEST_F(PgServerTest, UriConnectionStringAndServiceReachTheSameDatabase) {
    ASSERT_NE(InitedAsAdmin(), nullptr);
    GrantBench();
    const TempDir files;
    const std::string port = std::to_string(server_->Port());
    const std::string serviceFile =
        files.WriteFile("pg_service.conf", "[varnok_test]\nhost=127.0.0.1\nport=" + port +
                                               "\ndbname=" + db_ + "\nuser=" + kBenchRole + "\n");
    setenv("PGSERVICEFILE", serviceFile.c_str(), 1);
    struct Case {
        std::string conninfo;
        std::string name;
    };
    const std::string here = "127.0.0.1:" + port + "/" + db_;
    // The last case adds a parameter beside the service, which must not change the name shown.
    const std::vector<Case> cases{
        {server_->Uri(kBenchRole, db_), here},
        {"host=127.0.0.1 port=" + port + " dbname=" + db_ + " user=" + kBenchRole, here},
        {"service=varnok_test", "service varnok_test"},
        {"service=varnok_test connect_timeout=20", "service varnok_test"},
    };
    // One record for each address, so adding a case adds its record too.
    std::vector<tool::LoadRecord> records =
        StationRecords("bench-3", static_cast<int>(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].conninfo);
        EXPECT_EQ(records::ServerName(cases[i].conninfo), cases[i].name);
        std::string error;
        const auto bench = records::OpenPgServer(cases[i].conninfo, error);
        ASSERT_NE(bench, nullptr) << error;
        EXPECT_TRUE(bench->Push({records[i]}, error)) << error;
        const std::optional<std::vector<tool::LoadRecord>> listed = bench->List({}, error);
        ASSERT_TRUE(listed) << error;
        EXPECT_EQ(listed->size(), i + 1);
    }
    // Removed so that later tests in the process do not read this test's service file.
    unsetenv("PGSERVICEFILE");
}

}  // namespace
}  // namespace varnok::test
