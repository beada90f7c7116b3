// Two benches pushing at once, each its records in overlapping batches (so
// that every record is pushed twice): the server ends with every record
// exactly once, each station's chain whole and in order.
#include <barrier>
#include <set>
#include <thread>

#include "PgServerFixture.h"
#include "PgTestRecords.h"

namespace varnok::test {
namespace {

constexpr int kRecordsPerStation = 60;
constexpr int kBatch = 10;
// With 60 records the pushes cover 0-9, 5-14 and so on to 50-59, then a short one of 55-59: twelve
// pushes per station. Records from the sixth on come twice, the first five once. A step larger
// than the batch would leave records out.
constexpr int kStep = 5;  // batches overlap by half

TEST_F(PgServerTest, TwoStationsPushingAtOnceStoreEveryRecordOnce) {
    ASSERT_NE(InitedAsAdmin(), nullptr);
    GrantBench();
    const std::vector<std::vector<tool::LoadRecord>> stations{
        StationRecords("bench-1", kRecordsPerStation),
        StationRecords("bench-2", kRecordsPerStation)};
    // Holds each thread until both have arrived. The connections are opened before that, so the
    // pushes themselves run at the same time.
    std::barrier start(static_cast<std::ptrdiff_t>(stations.size()));
    std::vector<std::string> errors(stations.size());
    std::vector<std::thread> pushers;
    for (std::size_t s = 0; s < stations.size(); ++s) {
        auto bench = Open(kBenchRole);
        ASSERT_NE(bench, nullptr);
        // The index is copied and the connection moved in, so each thread has its own. The rest is
        // shared by reference: the stations are only read, and each thread writes only its own
        // element of errors, so no lock is needed.
        pushers.emplace_back([&, s, bench = std::move(bench)] {
            const std::vector<tool::LoadRecord>& records = stations[s];
            start.arrive_and_wait();
            for (std::size_t from = 0; from < records.size(); from += kStep) {
                const std::size_t to = std::min(records.size(), from + kBatch);
                if (!bench->Push({records.begin() + static_cast<std::ptrdiff_t>(from),
                                  records.begin() + static_cast<std::ptrdiff_t>(to)},
                                 errors[s])) {
                    return;
                }
            }
        });
    }
    // The errors may be read only after the join, when no thread can still be writing them.
    for (std::thread& t : pushers) t.join();
    for (const std::string& error : errors) EXPECT_EQ(error, "");

    std::string error;
    const auto admin = Open(kAdminRole);
    ASSERT_NE(admin, nullptr);
    const std::optional<std::vector<tool::LoadRecord>> chains = admin->Chains(error);
    ASSERT_TRUE(chains) << error;
    // Chains are expected station by station, bench-1 before bench-2, each in the order of its
    // places.
    std::vector<tool::LoadRecord> expected = stations[0];
    expected.insert(expected.end(), stations[1].begin(), stations[1].end());
    EXPECT_EQ(Texts(*chains), Texts(expected));
    const std::vector<std::string> ids = Ids(*chains);
    // Counts distinct ids, 2 x 60 = 120, so a record stored twice cannot hide behind a correct
    // total.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(),
              stations.size() * kRecordsPerStation);
}

}  // namespace
}  // namespace varnok::test
