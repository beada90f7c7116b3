/*
 * Checks how the port layer finds out whether another program holds a port, and which one.
 * Evidence comes from lock files, from the kernel's table of file locks and from the open files of
 * other processes. Holder supplies a real second process that has the terminal open, with or
 * without a lock on it, and JudgePortTest supplies the terminal, a link to it and a private lock
 * folder. Later tests cover how long one reading of the open files is reused, and what a user
 * without rights to the holder's descriptors can still learn.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"
#include "device/PortResult.h"
#include "linux/serial/MappedPortOps.h"
#include "linux/serial/PortScan.h"
#include "linux/serial/PortVerdict.h"
#include "linux/serial/ProcFiles.h"
#include "linux/serial/ProcessHolders.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

namespace varnok::posix {
namespace {

using test::PseudoTerminal;
using test::TempDir;

TEST(ParseProcLocks, ReadsHoldersAndLeavesOutWaiters) {
    const std::string text =
        "1: FLOCK  ADVISORY  WRITE 23697 00:1a:3 0 EOF\n"
        "1: -> FLOCK  ADVISORY  WRITE 23700 00:1a:3 0 EOF\n"
        "2: POSIX  ADVISORY  READ 811 fd:01:1835010 0 EOF\n"
        "3: OFDLCK ADVISORY  WRITE -1 00:05:1049 0 0\n"
        "4: nonsense\n"
        "5: FLOCK  ADVISORY  WRITE abc 00:1a:3 0 EOF\n"
        "6: FLOCK  ADVISORY  WRITE 12 no-colons 0 EOF\n";
    const std::vector<ProcLock> locks = ParseProcLocks(text);
    // Three of the seven lines count. The waiter marked with an arrow, the nonsense line, the one
    // whose process number is no number and the one without a proper device field are dropped
    // without spoiling the rest.
    ASSERT_EQ(locks.size(), 3u);
    EXPECT_EQ(locks[0].pid, 23697);
    EXPECT_EQ(locks[0].major, 0u);
    // Device numbers are hexadecimal and the inode is decimal: 00:1a:3 means major 0, minor 26,
    // inode 3.
    EXPECT_EQ(locks[0].minor, 0x1au);
    EXPECT_EQ(locks[0].inode, 3u);
    EXPECT_EQ(locks[1].pid, 811);
    EXPECT_EQ(locks[1].major, 0xfdu);
    EXPECT_EQ(locks[1].minor, 1u);
    EXPECT_EQ(locks[1].inode, 1835010u);
    // This kind of lock belongs to an open file and not to a process, so the kernel lists -1 as
    // its owner.
    EXPECT_EQ(locks[2].pid, -1);

    // Matched on the file system's device and the inode, never our own.
    EXPECT_EQ(LockHolderPid(locks, makedev(0, 0x1a), 3, 1), 23697);
    // The last argument is the caller's own process number. With 23697 there, the matching lock is
    // the caller's own and the answer is 0, the same as for no lock at all.
    EXPECT_EQ(LockHolderPid(locks, makedev(0, 0x1a), 3, 23697), 0);
    EXPECT_EQ(LockHolderPid(locks, makedev(0, 0x1a), 4, 1), 0);
    // A match whose owner is unknown gives -1, which callers must tell apart from the 0 for no
    // holder.
    EXPECT_EQ(LockHolderPid(locks, makedev(0, 5), 1049, 1), -1);
}

// A child process that holds the terminal in some way until the test ends;
// it reports through a pipe when it is ready.
class Holder {
public:
    enum class Way { Flock, OpenOnly };
    Holder(const std::string& path, Way way) {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            // Leaves without writing to the pipe, so the parent's read finds its end and Ready()
            // stays false.
            if (fd < 0 || (way == Way::Flock && flock(fd, LOCK_EX) != 0)) _exit(1);
            (void)write(ready[1], "r", 1);
            // The descriptor is left open on purpose, as it and any lock on it are the hold. The
            // process sleeps until the destructor kills it.
            pause();
            _exit(0);
        }
        // Needed for the failure case: while the parent kept its own write end open, a read after
        // the child's early exit would never return.
        close(ready[1]);
        char byte = 0;
        ok_ = read(ready[0], &byte, 1) == 1;
        close(ready[0]);
    }
    ~Holder() {
        // A guard that matters: kill with -1 would signal every process this user may reach, and
        // with 0 the test's own process group.
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    bool Ready() const { return ok_; }
    int Pid() const { return static_cast<int>(pid_); }

private:
    pid_t pid_ = -1;
    bool ok_ = false;
};

std::string PidText(int pid) {
    char text[16];
    // The number is right-aligned in ten columns and followed by a newline. 811 gives seven
    // spaces, the digits and the newline, 11 characters in all.
    std::snprintf(text, sizeof text, "%10d\n", pid);
    return text;
}

class JudgePortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        link = locks.File("ttyUSB0");  // the scanned name, a link to the terminal
        ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
        lockFolder = locks.File("lock");
        ASSERT_EQ(mkdir(lockFolder.c_str(), 01777), 0);
    }
    HeldVerdict Judge() const { return JudgePort(link, {lockFolder}); }
    std::string LockOf(const std::string& name) const { return lockFolder + "/LCK.." + name; }
    // Keeps what follows the last slash, so /dev/pts/3 would give 3 and its lock file would be
    // LCK..3.
    std::string TerminalName() const {
        return pty.SlavePath().substr(pty.SlavePath().find_last_of('/') + 1);
    }
    void Write(const std::string& path, const std::string& text) const {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }

    PseudoTerminal pty;
    TempDir locks;
    std::string link;
    std::string lockFolder;
};

TEST_F(JudgePortTest, FreePortIsNotHeldAndHasNothingToNote) {
    const HeldVerdict v = Judge();
    EXPECT_FALSE(v.held);
    EXPECT_EQ(v.holder.how, HoldKind::Unknown);
    EXPECT_TRUE(v.notes.empty());
}

TEST_F(JudgePortTest, LiveLockFileUnderEitherNameHoldsIt) {
    // This process has the terminal open as well, yet the verdict below names the lock file, so
    // lock files take precedence over open descriptors.
    Holder other(pty.SlavePath(), Holder::Way::OpenOnly);
    ASSERT_TRUE(other.Ready());
    for (const std::string& name : {std::string("ttyUSB0"), TerminalName()}) {
        Write(LockOf(name), PidText(other.Pid()));
        const HeldVerdict v = Judge();
        EXPECT_TRUE(v.held) << name;
        EXPECT_EQ(v.holder.how, HoldKind::LockFile) << name;
        EXPECT_EQ(v.holder.pid, other.Pid());
        EXPECT_EQ(v.holder.program, ProgramName(getpid())) << "the child runs this program";
        EXPECT_EQ(v.holder.lockFile, LockOf(name));
        // Removed so that the next round finds a lock under the other name only.
        ASSERT_EQ(unlink(LockOf(name).c_str()), 0);
    }
}

TEST_F(JudgePortTest, StaleAndMalformedLockFilesAreNotedOnly) {
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    int status = 0;
    // Once the child has been collected, its number belongs to no process, which is what makes the
    // lock file stale.
    waitpid(gone, &status, 0);
    Write(LockOf("ttyUSB0"), PidText(static_cast<int>(gone)));
    Write(LockOf(TerminalName()), "not a pid\n");
    const HeldVerdict v = Judge();
    EXPECT_FALSE(v.held);
    ASSERT_EQ(v.notes.size(), 2u);
    // The notes come in a fixed order: first the name the port was asked for, then the name of the
    // terminal behind it.
    EXPECT_EQ(v.notes[0].kind, LockNote::Kind::Stale);
    EXPECT_EQ(v.notes[0].pid, static_cast<int>(gone));
    EXPECT_EQ(v.notes[0].path, LockOf("ttyUSB0"));
    EXPECT_EQ(v.notes[1].kind, LockNote::Kind::Malformed);
    // Nothing was removed by looking.
    struct stat st {};
    EXPECT_EQ(stat(LockOf("ttyUSB0").c_str(), &st), 0);
    EXPECT_EQ(stat(LockOf(TerminalName()).c_str(), &st), 0);
}

TEST_F(JudgePortTest, LockNameThatIsNoFileHoldsItForAnUnknownProgram) {
    // A FIFO cannot be read like a lock file, and simply opening it could wait for a writer. The
    // port counts as held, with 0 for a process nobody can name.
    ASSERT_EQ(mkfifo(LockOf("ttyUSB0").c_str(), 0644), 0);
    const HeldVerdict v = Judge();
    EXPECT_TRUE(v.held);
    EXPECT_EQ(v.holder.how, HoldKind::UnsafeLockName);
    EXPECT_EQ(v.holder.pid, 0);
    EXPECT_EQ(v.holder.lockFile, LockOf("ttyUSB0"));
}

TEST_F(JudgePortTest, FlockOfAnotherProcessIsFoundInProcLocks) {
    Holder other(pty.SlavePath(), Holder::Way::Flock);
    ASSERT_TRUE(other.Ready());
    const HeldVerdict v = Judge();
    EXPECT_TRUE(v.held);
    // The holder also has the device open, so this shows that the lock table is preferred to the
    // search through open files.
    EXPECT_EQ(v.holder.how, HoldKind::ProcLocks);
    EXPECT_EQ(v.holder.pid, other.Pid());
    EXPECT_FALSE(v.holder.program.empty());
}

TEST_F(JudgePortTest, ProcessWithThePortOpenHoldsIt) {
    Holder other(pty.SlavePath(), Holder::Way::OpenOnly);
    ASSERT_TRUE(other.Ready());
    const HeldVerdict v = Judge();
    EXPECT_TRUE(v.held);
    EXPECT_EQ(v.holder.how, HoldKind::OpenDevice);
    EXPECT_EQ(v.holder.pid, other.Pid());
}

// A scan reads the other processes' open files once, for all its ports; a
// program that opens the port after that is seen by the next scan.
TEST_F(JudgePortTest, ScanReadsOpenFilesOnceAndTheNextScanSeesANewHolder) {
    std::shared_ptr<PortScan> scan = PortScan::Current();
    // This first judgement makes the scan take its reading while nobody else has the port open.
    EXPECT_FALSE(JudgePort(link, {lockFolder}, *scan).held);
    Holder other(pty.SlavePath(), Holder::Way::OpenOnly);
    ASSERT_TRUE(other.Ready());
    EXPECT_FALSE(JudgePort(link, {lockFolder}, *scan).held) << "the scan read them again";
    // Drops the last reference, so the next call to Current() has to start a new scan.
    scan.reset();
    const HeldVerdict v = JudgePort(link, {lockFolder}, *PortScan::Current());
    EXPECT_TRUE(v.held) << "a scan outlived those that held it";
    EXPECT_EQ(v.holder.how, HoldKind::OpenDevice);
    EXPECT_EQ(v.holder.pid, other.Pid());
}

TEST(PortScan, ThreadsOfOneScanShareOneReading) {
    const std::shared_ptr<PortScan> scan = PortScan::Current();
    EXPECT_EQ(PortScan::Current(), scan) << "a scan under way is not shared";
    std::vector<const OpenDevices*> seen(4, nullptr);
    std::vector<std::thread> threads;
    threads.reserve(seen.size());
    for (const OpenDevices*& mine : seen) {
        // Each thread writes to its own element of the vector, so no lock is needed around the
        // result.
        threads.emplace_back([&scan, &mine] { mine = &scan->OpenFiles(); });
    }
    for (std::thread& t : threads) t.join();
    // Equal addresses mean that all threads got the same reading, not equal copies of it.
    for (const OpenDevices* mine : seen) EXPECT_EQ(mine, &scan->OpenFiles());
}

// The port layer's next pass over the port numbers is a new scan: a
// program that opened a port since the last one holds it.
TEST_F(JudgePortTest, PortLayerSeesAHolderThatCameBetweenTwoPasses) {
    MappedPortOps ports;
    ports.SetLockFolders({lockFolder});
    ports.Map(1, link);
    PortResult result = 0;
    PortHandle handle = InvalidPortHandle;
    // The first pass has to succeed and be closed again, so that the later refusal can come only
    // from the new holder.
    ports.OpenPort(1, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    ASSERT_EQ(result, port_result::Ok);
    ports.ClosePort(handle);
    Holder other(pty.SlavePath(), Holder::Way::OpenOnly);
    ASSERT_TRUE(other.Ready());
    ports.OpenPort(1, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    EXPECT_EQ(result, port_result::Busy);
    const std::optional<HeldVerdict> refusal = ports.Refusal(link);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->holder.how, HoldKind::OpenDevice);
    EXPECT_EQ(refusal->holder.pid, other.Pid());
}

TEST_F(JudgePortTest, FolderWithoutRoomForOurLockIsNoted) {
    // The folder is never created. Having no place for our own lock earns a note but does not make
    // the port held.
    const HeldVerdict v = JudgePort(link, {locks.File("no-such-folder")});
    EXPECT_FALSE(v.held);
    ASSERT_EQ(v.notes.size(), 1u);
    EXPECT_EQ(v.notes[0].kind, LockNote::Kind::NotWritable);
}

// A user who may not read the holder's /proc/PID/fd still learns who holds
// the port, from /proc/locks.
TEST_F(JudgePortTest, AnotherUsersFlockIsFoundWithoutItsDescriptors) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "NOT CHECKED without the superuser (only it can act as another user): "
                        "that another user's flock is found through /proc/locks";
    }
    Holder other(pty.SlavePath(), Holder::Way::Flock);
    ASSERT_TRUE(other.Ready());
    // The other user has to pass through this folder to reach the link and the lock folder inside
    // it.
    ASSERT_EQ(chmod(locks.Path().c_str(), 0755), 0);
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    // A separate process does the judging, because giving up the superuser's rights cannot be
    // undone in the test itself.
    const pid_t judge = fork();
    ASSERT_GE(judge, 0);
    if (judge == 0) {
        close(answer[0]);
        const gid_t nobody = 65534;
        if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) _exit(1);
        const HeldVerdict v = JudgePort(link, {lockFolder});
        const int reply[2] = {static_cast<int>(v.holder.how), v.holder.pid};
        (void)write(answer[1], reply, sizeof reply);
        // The exit code carries what the two numbers cannot: 3 means that no program name was
        // found, while 1 above means that the change of user failed.
        _exit(v.holder.program.empty() ? 3 : 0);
    }
    close(answer[1]);
    int reply[2] = {-1, -1};
    // Pipes keep so small a write in one piece, so one read gets both numbers. A child that failed
    // earlier gives 0 bytes here.
    ASSERT_EQ(read(answer[0], reply, sizeof reply), static_cast<ssize_t>(sizeof reply));
    close(answer[0]);
    int status = 0;
    ASSERT_EQ(waitpid(judge, &status, 0), judge);
    EXPECT_EQ(reply[0], static_cast<int>(HoldKind::ProcLocks));
    EXPECT_EQ(reply[1], other.Pid());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no program name";
}

}  // namespace
}  // namespace varnok::posix
