/*
 * Exercises the serial lock files from parsing their text to taking and releasing them, all in
 * temporary folders. ParseLockPid turns contents into a PID, ReadLockFile classifies what stands
 * under a name, and TakeLockFile acts on such a state: a stale lock is replaced, a live or unsafe
 * one counts as held, and a malformed one is left with nothing written. Forked children provide
 * PIDs that are really dead or alive. The tests also check that another program's lock, or a
 * link's target, keeps its contents.
 */
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LockFileText.h"
#include "linux/serial/LockFiles.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

namespace varnok::posix {
namespace {

using test::TempDir;

// Gives an empty string for a file that does not exist, which the tests use to compare a target
// that some cases never create.
std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The PID of a process that has ended and been reaped: no process runs
// under it (for the few moments a test needs).
int DeadPid() {
    const pid_t child = fork();
    // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from
    // the test process.
    if (child == 0) _exit(0);
    int status = 0;
    // Until it is reaped, an ended child is a zombie that still occupies its PID and would look
    // alive to a signal probe.
    waitpid(child, &status, 0);
    return static_cast<int>(child);
}

// A child that runs until the test ends.
class LiveProcess {
public:
    // The PID exists as soon as fork returns, so the parent need not wait for the child to reach
    // pause.
    LiveProcess() {
        pid_ = fork();
        if (pid_ == 0) {
            pause();
            // Keeps the child from going on into the rest of the tests should pause ever return.
            _exit(0);
        }
    }
    ~LiveProcess() {
        // The child never ends by itself, so it is killed first; the wait then reaps it and frees
        // the PID.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    // A copy would kill and reap the same PID a second time, when it may belong to another
    // process.
    LiveProcess(const LiveProcess&) = delete;
    LiveProcess& operator=(const LiveProcess&) = delete;
    int Pid() const { return static_cast<int>(pid_); }

private:
    pid_t pid_ = -1;
};

struct PidCase {
    const char* what;
    std::string content;
    // 0 means that the contents hold no usable PID.
    int expected;
};

class ParsePidTest : public ::testing::TestWithParam<PidCase> {};

TEST_P(ParsePidTest, ReadsTheConventionalForms) {
    const PidCase& c = GetParam();
    // Pointer and length are passed, so the zero bytes inside a binary PID do not cut the contents
    // short.
    EXPECT_EQ(ParseLockPid(c.content.data(), c.content.size()), c.expected) << c.what;
}

// The four bytes of the PID in the machine's own order, without a line feed.
std::string Binary(std::int32_t pid) {
    std::string bytes(sizeof pid, '\0');
    std::memcpy(bytes.data(), &pid, sizeof pid);
    return bytes;
}

// "1234" is as long as a binary PID, and the text reading has to win. A number may be followed by
// a blank and more words, as in "1230 minicom root", but not directly by letters, as in "12ab".
// 99999999999 does not fit in 32 bits and has to give 0, not a wrapped number.
INSTANTIATE_TEST_SUITE_P(
    Contents, ParsePidTest,
    ::testing::Values(PidCase{"ten characters and a line feed", "      1230\n", 1230},
                      PidCase{"no padding", "1230\n", 1230}, PidCase{"no line feed", "  77", 77},
                      PidCase{"blanks and tabs around", " \t 4242 \t\n\n", 4242},
                      PidCase{"program and user after the PID", "      1230 minicom root\n", 1230},
                      PidCase{"binary PID of old programs", Binary(31337), 31337},
                      PidCase{"four digits read as text", "1234", 1234}, PidCase{"empty", "", 0},
                      PidCase{"blanks only", "     \n", 0}, PidCase{"letters", "minicom\n", 0},
                      PidCase{"digits run into letters", "12ab\n", 0},
                      PidCase{"negative", "-5\n", 0}, PidCase{"zero", "         0\n", 0},
                      PidCase{"beyond any PID", "99999999999\n", 0},
                      PidCase{"binary zero", Binary(0), 0},
                      PidCase{"binary negative", Binary(-7), 0}),
    test::NameByWhat());

// What stands under a lock name, and that looking at it changes nothing.
struct NameCase {
    const char* what;
    // Makes the name in folder; returns false when the test cannot (not root).
    bool (*make)(const TempDir& folder, const std::string& lock);
    LockFileState::Kind expected;
};

class ReadLockFileTest : public ::testing::TestWithParam<NameCase> {};

// The state is recorded before and after ReadLockFile, so a call that removed, resized or rewrote
// something is caught. A FIFO without a writer would block a plain open for reading, and that case
// would then hang here.
TEST_P(ReadLockFileTest, TellsWhatItIsWithoutFollowingOrBlocking) {
    const NameCase& c = GetParam();
    TempDir folder;
    const std::string lock = folder.File("LCK..ttyUSB0");
    if (!c.make(folder, lock)) GTEST_SKIP() << "needs the superuser: " << c.what;
    struct stat before {};
    // lstat looks at the name itself; stat would follow a link, and would fail on the dangling
    // one.
    ASSERT_EQ(lstat(lock.c_str(), &before), 0);
    // Only the case of a link to a live PID creates this file; in the others both readings are
    // empty and equal.
    const std::string target = folder.File("target");
    const std::string targetBefore = ReadAll(target);

    const LockFileState state = ReadLockFile(lock);
    EXPECT_EQ(state.kind, c.expected) << c.what;

    struct stat after {};
    ASSERT_EQ(lstat(lock.c_str(), &after), 0) << "removed: " << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(ReadAll(target), targetBefore) << "the link's target changed";
}

INSTANTIATE_TEST_SUITE_P(
    Names, ReadLockFileTest,
    ::testing::Values(NameCase{"our own PID",
                               [](const TempDir&, const std::string& lock) {
                                   // The temporary stream closes at the end of the statement, so
                                   // the text is on disk before the lock is read.
                                   std::ofstream(lock) << LockFileText(static_cast<int>(getpid()));
                                   return true;
                               },
                               LockFileState::Kind::Live},
                      NameCase{"a PID that no longer runs",
                               [](const TempDir&, const std::string& lock) {
                                   std::ofstream(lock) << LockFileText(DeadPid());
                                   return true;
                               },
                               LockFileState::Kind::Stale},
                      NameCase{"no PID",
                               [](const TempDir&, const std::string& lock) {
                                   std::ofstream(lock) << "held\n";
                                   return true;
                               },
                               LockFileState::Kind::Malformed},
                      NameCase{"a megabyte",
                               [](const TempDir&, const std::string& lock) {
                                   // 1 << 20 digits, 1048576 in all, with no line feed.
                                   std::ofstream(lock) << std::string(1 << 20, '1');
                                   return true;
                               },
                               LockFileState::Kind::Malformed},
                      NameCase{"a FIFO",
                               [](const TempDir&, const std::string& lock) {
                                   return mkfifo(lock.c_str(), 0644) == 0;
                               },
                               LockFileState::Kind::Unsafe},
                      NameCase{"a link to a file holding a live PID",
                               [](const TempDir& folder, const std::string& lock) {
                                   // The target holds our own running PID, so following the link
                                   // would give Live; Unsafe shows that the link itself was
                                   // judged.
                                   const std::string target = folder.WriteFile(
                                       "target", LockFileText(static_cast<int>(getpid())));
                                   return symlink(target.c_str(), lock.c_str()) == 0;
                               },
                               LockFileState::Kind::Unsafe},
                      NameCase{"a dangling link",
                               [](const TempDir& folder, const std::string& lock) {
                                   return symlink(folder.File("nothing").c_str(), lock.c_str()) ==
                                          0;
                               },
                               LockFileState::Kind::Unsafe},
                      NameCase{"a folder",
                               [](const TempDir&, const std::string& lock) {
                                   return mkdir(lock.c_str(), 0755) == 0;
                               },
                               LockFileState::Kind::Unsafe},
                      NameCase{"a device",
                               [](const TempDir&, const std::string& lock) {
                                   // Making a device node needs privilege, so for other users this
                                   // returns false and the case is skipped.
                                   return geteuid() == 0 &&
                                          mknod(lock.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;
                               },
                               LockFileState::Kind::Unsafe}),
    test::NameByWhat());

TEST(ReadLockFile, NoNameIsAbsent) {
    TempDir folder;
    EXPECT_EQ(ReadLockFile(folder.File("LCK..ttyUSB0")).kind, LockFileState::Kind::Absent);
}

TEST(TakeLockFile, WritesOurPidReadableByAllAndLeavesNothingElse) {
    TempDir folder;
    // With this mask a file created as 0644 would end up as 0600, which other users' programs
    // could not read; the mode check below expects the full 0644 all the same.
    const mode_t oldMask = umask(077);
    const LockTaking taking = TakeLockFile({folder.Path().string()}, "/dev/ttyUSB3");
    // Restored before the first ASSERT, which returns on failure and would leave the mask changed
    // for later tests.
    umask(oldMask);
    ASSERT_EQ(taking.outcome, LockTaking::Outcome::Taken) << taking.reason;
    EXPECT_EQ(taking.path, folder.File("LCK..ttyUSB3"));
    EXPECT_EQ(ReadAll(taking.path), LockFileText(static_cast<int>(getpid())));
    struct stat st {};
    ASSERT_EQ(lstat(taking.path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    // The whole folder is listed, so a temporary file left over from writing the lock would be
    // found.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(e.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"LCK..ttyUSB3"});

    ReleaseLockFile(taking.path.c_str());
    EXPECT_FALSE(std::filesystem::exists(taking.path));
}

TEST(TakeLockFile, StaleLockIsReplacedLiveOneHolds) {
    TempDir folder;
    const std::string lock = folder.File("LCK..ttyACM0");
    // A dead process's PID makes the lock stale, so the first taking has to replace it with ours.
    folder.WriteFile("LCK..ttyACM0", LockFileText(DeadPid()));
    LockTaking taking = TakeLockFile({folder.Path().string()}, "/dev/ttyACM0");
    ASSERT_EQ(taking.outcome, LockTaking::Outcome::Taken);
    EXPECT_EQ(ReadAll(lock), LockFileText(static_cast<int>(getpid())));

    LiveProcess other;
    // Overwrites the lock just taken with the PID of a running child, so the same call now meets a
    // live owner.
    folder.WriteFile("LCK..ttyACM0", LockFileText(other.Pid()));
    taking = TakeLockFile({folder.Path().string()}, "/dev/ttyACM0");
    EXPECT_EQ(taking.outcome, LockTaking::Outcome::Held);
    EXPECT_EQ(taking.other.pid, other.Pid());
    EXPECT_EQ(ReadAll(lock), LockFileText(other.Pid())) << "another program's lock was touched";
    // Releasing by path must compare the owner first: the file still names the other process and
    // has to stay.
    ReleaseLockFile(lock.c_str());
    EXPECT_EQ(ReadAll(lock), LockFileText(other.Pid())) << "removed although not ours";
}

TEST(TakeLockFile, MalformedLockIsLeftAndNoLockWritten) {
    TempDir folder;
    const std::string lock = folder.WriteFile("LCK..ttyS1", "garbage");
    const LockTaking taking = TakeLockFile({folder.Path().string()}, "/dev/ttyS1");
    EXPECT_EQ(taking.outcome, LockTaking::Outcome::NotWritten);
    // The reason has to name the file, so the user can find the lock that stands in the way.
    EXPECT_NE(taking.reason.find("LCK..ttyS1"), std::string::npos) << taking.reason;
    EXPECT_EQ(ReadAll(lock), "garbage");
}

TEST(TakeLockFile, UnsafeNameIsHeldAndNeverWrittenThrough) {
    TempDir folder;
    const std::string target = folder.WriteFile("target", "precious\n");
    const std::string lock = folder.File("LCK..ttyUSB0");
    // Opening this name for writing would follow the link and destroy the target's contents.
    ASSERT_EQ(symlink(target.c_str(), lock.c_str()), 0);
    const LockTaking taking = TakeLockFile({folder.Path().string()}, "/dev/ttyUSB0");
    EXPECT_EQ(taking.outcome, LockTaking::Outcome::Held);
    EXPECT_EQ(taking.other.kind, LockFileState::Kind::Unsafe);
    // The link is not our lock, so the release must remove neither it nor its target.
    ReleaseLockFile(lock.c_str());
    EXPECT_EQ(ReadAll(target), "precious\n");
    struct stat st {};
    EXPECT_EQ(lstat(lock.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(TakeLockFile, NoFolderToWriteIsNotWritten) {
    TempDir folder;
    const std::string notAFolder = folder.WriteFile("file", "");
    // Neither entry can hold a lock: the first does not exist and the second is an ordinary file.
    const LockTaking taking = TakeLockFile({folder.File("missing"), notAFolder}, "/dev/ttyUSB0");
    EXPECT_EQ(taking.outcome, LockTaking::Outcome::NotWritten);
    EXPECT_FALSE(taking.reason.empty());
}

// Many processes race for one name at once: exactly one of them wins.
TEST(TakeLockFile, OfRacingProcessesExactlyOneWins) {
    TempDir folder;
    constexpr int kRacers = 12;
    // Two pipes serve as signals and carry no data. Closing the last write end of go starts the
    // racers, and closing the last write end of done lets the winner leave.
    int go[2];
    int done[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    for (int i = 0; i < kRacers; ++i) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Every child inherits the write ends, and one copy left open would keep the readers
            // from ever seeing the end of the pipe.
            close(go[1]);
            close(done[1]);
            char byte = 0;
            (void)read(go[0], &byte, 1);  // all start when the pipe closes
            const LockTaking t = TakeLockFile({folder.Path().string()}, "/dev/ttyUSB0");
            if (t.outcome != LockTaking::Outcome::Taken) {
                // The exit status carries the result to the parent: 0 for taken, 1 for held, 2 for
                // any other outcome.
                _exit(t.outcome == LockTaking::Outcome::Held ? 1 : 2);
            }
            // A winner keeps its lock alive until the others have looked.
            pollfd wait{done[0], POLLIN, 0};
            (void)poll(&wait, 1, 20000);
            _exit(0);
        }
    }
    close(go[0]);
    // The parent's copy goes last, after all forks, so no racer starts before every one exists.
    close(go[1]);
    close(done[0]);
    int winners = 0;
    int held = 0;
    for (int ended = 0; ended < kRacers; ++ended) {
        // With 12 racers this happens once 11 have been reaped. The winner is then the only one
        // left, still alive in poll. Had it ended sooner, its lock would have turned stale and a
        // slower racer could rightly have taken it, giving two winners.
        if (ended == kRacers - 1) close(done[1]);
        int status = 0;
        ASSERT_GT(waitpid(-1, &status, 0), 0);
        ASSERT_TRUE(WIFEXITED(status));
        winners += WEXITSTATUS(status) == 0 ? 1 : 0;
        held += WEXITSTATUS(status) == 1 ? 1 : 0;
    }
    EXPECT_EQ(winners, 1);
    // Counted separately, because a racer that ended with status 2 would not show in the number of
    // winners.
    EXPECT_EQ(held, kRacers - 1);
}

TEST(DistinctFolders, LinkToAFolderCountsOnce) {
    TempDir base;
    const std::string real = base.File("run-lock");
    ASSERT_EQ(mkdir(real.c_str(), 0755), 0);
    const std::string link = base.File("var-lock");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // The link leads to the same folder, so only the first spelling is kept, and the missing
    // folder is dropped.
    EXPECT_EQ(DistinctFolders({real, link, base.File("missing")}), std::vector<std::string>{real});
    EXPECT_EQ(LockFileName("/dev/ttyUSB0"), "LCK..ttyUSB0");
    // Only the last part of the device path enters the name, so the pts folder leaves no trace in
    // it.
    EXPECT_EQ(LockFileName("/tmp/x/pts/3"), "LCK..3");
}

}  // namespace
}  // namespace varnok::posix
