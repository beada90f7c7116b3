// The rewrite of a type-1 table file for a type-7 instrument meets a disk
// that takes no more: the file must come out either rewritten whole or
// exactly as it was, never half-changed.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "loading/LoadTexts.h"
#include "support/PtyMeterFixture.h"

namespace varnok::test {
namespace {

// A type-7 instrument without a serial number takes a type-1 file, which
// the program rewrites to type 7 before sending it.
const std::vector<std::string> kNoSerialType7{"--type", "7",        "--version",
                                              "41",     "--serial", "00000000"};

sim::TableFileRecipe FileOfType(std::uint8_t type) {
    sim::TableFileRecipe want;
    want.type = type;
    want.serial = {0, 0, 0, 0};
    return want;
}

class DiskFullDrill : public PtyMeterFixture {};

TEST_F(DiskFullDrill, FullFileSystemStillTakesTheRewriteInPlace) {
    // A 64 KiB memory file system, filled to the last block, in a mount
    // namespace of this test's own.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    }
    const std::string small = dir.File("small");
    ASSERT_EQ(mkdir(small.c_str(), 0755), 0);
    ASSERT_EQ(mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k"), 0);
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};

    const std::string path = small + "/table.tbl";
    const auto file = sim::MakeTableFile(FileOfType(1));
    sim::WriteFile(path, file);
    std::FILE* filler = std::fopen((small + "/filler").c_str(), "wb");
    ASSERT_NE(filler, nullptr);
    const std::vector<char> block(4096, 'x');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    std::FILE* more = std::fopen((small + "/more").c_str(), "wb");
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(std::fwrite(block.data(), 1, block.size(), more) != block.size() ||
                std::fflush(more) != 0)
        << "the file system is not full";
    std::fclose(more);

    StartMeter(kNoSerialType7);
    EXPECT_LT(Load(path), kNoHang);
    ExpectEnded({kTextDone, StatusColour::Navy});
    // The rewrite changes bytes the file already has, so it needs no room.
    EXPECT_EQ(sim::ReadFile(path), sim::MakeTableFile(FileOfType(7)));
    EXPECT_NE(Log().find("image table-276 check-codes ok"), std::string::npos) << Log();
}

// The system refuses the rewrite, wholly or after some of its bytes: here
// by a file size limit, which fails a write beyond it for real (EFBIG, or a
// short write when the limit falls inside the rewritten bytes).
class RefusedRewrite : public DiskFullDrill, public ::testing::WithParamInterface<rlim_t> {
protected:
    void SetUp() override {
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
        previous_ = signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the process
    }
    void TearDown() override {
        setrlimit(RLIMIT_FSIZE, &saved_);
        signal(SIGXFSZ, previous_);
    }
    rlimit saved_{};
    sighandler_t previous_ = SIG_DFL;
};

TEST_P(RefusedRewrite, LeavesTheFileAsItWasAndSendsNoTable) {
    const auto file = sim::MakeTableFile(FileOfType(1));
    const std::string path = WriteFile(file);
    StartMeter(kNoSerialType7);
    loader.Connection();
    ASSERT_TRUE(loader.Link().Connected) << ui.text;

    rlimit limit = saved_;
    limit.rlim_cur = GetParam();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    EXPECT_LT(Load(path), kNoHang);
    setrlimit(RLIMIT_FSIZE, &saved_);

    EXPECT_EQ(ui.fileErrors, std::vector<std::string>{"Disk full."});
    EXPECT_EQ(sim::ReadFile(path), file) << "the file was left half-rewritten";
    EXPECT_EQ(Log().find(" image "), std::string::npos) << "a table was sent: " << Log();
    EXPECT_FALSE(ui.busy);
    EXPECT_TRUE(ui.loadEnabled);
    // As after any failure of the load file, the link stays as it was.
    EXPECT_TRUE(loader.Link().Connected);
}

// 200: below the rewritten bytes (244 to 276); 250: inside them.
INSTANTIATE_TEST_SUITE_P(FileSizeLimits, RefusedRewrite,
                         ::testing::Values(rlim_t{200}, rlim_t{250}), [](const auto& testCase) {
                             return "Limit" + std::to_string(testCase.param);
                         });

}  // namespace
}  // namespace varnok::test
