#pragma once
// The server's tests: one private PostgreSQL server per test program, a
// fresh database for each test, owned by the administrator's role, and the
// bench role with the GRANTs of docs/RECORDS.md. Passwords come from a
// password file of the test's (PGPASSFILE), as on a bench.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "records/PgServer.h"
#include "support/PrivatePostgres.h"
#include "support/TempDir.h"
#include "tool/records/LoadRecord.h"

namespace varnok::test {

inline constexpr const char* kAdminRole = "varnok_admin";
inline constexpr const char* kBenchRole = "varnok_bench";
inline constexpr const char* kAdminPassword = "Adm1n-pw-7731";
inline constexpr const char* kBenchPassword = "Bench-pw-4410";

// The GRANT statements of the administrator's page, as it gives them.
inline std::vector<std::string> DocumentedGrants() {
    std::ifstream doc(VARNOK_RECORDS_DOC);
    std::vector<std::string> grants;
    std::string line;
    while (std::getline(doc, line)) {
        if (line.rfind("GRANT ", 0) == 0) grants.push_back(line);
    }
    return grants;
}

// Writes a password file (mode 0600, as libpq wants it) and returns its name.
inline std::string WritePassFile(const TempDir& dir, const std::string& name,
                                 const std::string& lines) {
    std::string file = dir.WriteFile(name, lines);
    chmod(file.c_str(), S_IRUSR | S_IWUSR);
    return file;
}

class PgServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ =
            std::make_unique<PrivatePostgres>(VARNOK_PRIVATE_POSTGRES, VARNOK_POSTGRES_TEMPLATES);
        if (!server_->Available()) return;
        folder_ = std::make_unique<TempDir>();
        const std::string port = std::to_string(server_->Port());
        passFile_ = WritePassFile(*folder_, "pgpass",
                                  "127.0.0.1:" + port + ":*:" + kAdminRole + ":" + kAdminPassword +
                                      "\n127.0.0.1:" + port + ":*:" + kBenchRole + ":" +
                                      kBenchPassword + "\n");
        setenv("PGPASSFILE", passFile_.c_str(), 1);
        for (const auto& [role, password] :
             {std::pair{kAdminRole, kAdminPassword}, std::pair{kBenchRole, kBenchPassword}}) {
            const std::string error = server_->Exec("CREATE ROLE " + std::string(role) +
                                                    " LOGIN PASSWORD '" + password + "'");
            if (!error.empty()) throw std::runtime_error(error);
        }
    }
    static void TearDownTestSuite() {
        unsetenv("PGPASSFILE");
        server_.reset();
        folder_.reset();
    }

    void SetUp() override {
        ASSERT_NE(server_, nullptr) << "the private PostgreSQL server did not start";
        if (!server_->Available()) GTEST_SKIP() << "no PostgreSQL server on this machine";
        static int databases = 0;
        db_ = "records_" + std::to_string(++databases);
        ASSERT_EQ(server_->Exec("CREATE DATABASE " + db_ + " OWNER " + kAdminRole), "");
    }

    // The server as role sees it; fails the test when it cannot be opened.
    std::unique_ptr<tool::RecordServer> Open(const std::string& role) {
        std::string error;
        std::unique_ptr<tool::RecordServer> server =
            records::OpenPgServer(server_->Uri(role, db_), error);
        EXPECT_NE(server, nullptr) << error;
        return server;
    }

    // The administrator's server, its tables made.
    std::unique_ptr<tool::RecordServer> InitedAsAdmin() {
        std::unique_ptr<tool::RecordServer> admin = Open(kAdminRole);
        std::string error;
        if (admin != nullptr) {
            EXPECT_TRUE(admin->Init(error)) << error;
        }
        return admin;
    }

    // The administrator's GRANTs to the bench role, from docs/RECORDS.md.
    void GrantBench() {
        const std::vector<std::string> grants = DocumentedGrants();
        ASSERT_FALSE(grants.empty()) << "no GRANT in " << VARNOK_RECORDS_DOC;
        for (const std::string& grant : grants) ASSERT_EQ(Exec(grant), "") << grant;
    }

    // SQL as the superuser in the test's database.
    std::string Exec(const std::string& sql) const { return server_->Exec(sql, db_); }
    // SQL in the test's database in the administrator's role.
    std::string ExecAsAdmin(const std::string& sql) const {
        return server_->Exec("SET ROLE " + std::string(kAdminRole) + "; " + sql, db_);
    }
    std::optional<std::string> Value(const std::string& sql) const {
        return server_->Value(sql, db_);
    }

    static inline std::unique_ptr<PrivatePostgres> server_;
    static inline std::unique_ptr<TempDir> folder_;
    static inline std::string passFile_;
    std::string db_;
};

// What a record says, every field and its place in the chain.
inline std::string RecordText(const tool::LoadRecord& r) {
    return tool::RecordJson(r).dump() + " seq " + std::to_string(r.chainSeq);
}

inline std::vector<std::string> Texts(const std::vector<tool::LoadRecord>& records) {
    std::vector<std::string> texts;
    texts.reserve(records.size());
    for (const tool::LoadRecord& r : records) texts.push_back(RecordText(r));
    return texts;
}

inline std::vector<std::string> Ids(const std::vector<tool::LoadRecord>& records) {
    std::vector<std::string> ids;
    ids.reserve(records.size());
    for (const tool::LoadRecord& r : records) ids.push_back(r.id);
    return ids;
}

}  // namespace varnok::test
