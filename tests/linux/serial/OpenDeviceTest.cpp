/*
 * Exercises opening, using and closing a serial port on pseudo-terminals, so no hardware is
 * needed. Most tests go through OpenLine or OpenedPort, which share the one TermiosPortOps that
 * Ports() builds on first use. The fixture gives each test a new terminal and scratch folder, and
 * derived fixtures add a table of cases. Where a second program matters, a test forks a child and
 * judges it by its exit status, its lock file or the terminal's settings read from outside. A
 * terminal has one holder at a time, so a test must close its port before opening the same
 * terminal again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "LockFileText.h"
#include "PseudoTerminal.h"
#include "linux/serial/ComPort.h"
#include "linux/serial/ConsoleGuard.h"
#include "linux/serial/PortCleanup.h"
#include "support/CaseNames.h"
#include "support/TempDir.h"

namespace varnok::posix {
namespace {

using test::PseudoTerminal;
using test::TempDir;

// The folder of the lock files that the port routines below write.
const TempDir& LockFolder() {
    static const TempDir folder;
    return folder;
}

// The port routines every test of this file opens and uses its ports with.
TermiosPortOps& Ports() {
    static TermiosPortOps ports = [] {
        TermiosPortOps p;
        // Calling LockFolder() here finishes building the folder before this object is finished.
        // Statics are destroyed in reverse order, so at exit the folder outlives the port routines
        // that write into it.
        p.SetLockFolders({LockFolder().Path().string()});
        return p;
    }();
    return ports;
}

// Opens with the line settings the program always uses.
PortResult OpenLine(const std::string& path, PortHandle& handle) {
    // Both outputs start with values no test expects. An OpenDevice that returned without setting
    // them would show up as result 0xEE or handle 12345 instead of passing for a proper refusal.
    PortResult result = 0xEE;
    handle = 12345;
    Ports().OpenDevice(path, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    return result;
}

// A port that gets closed however the test ends.
struct OpenedPort {
    PortHandle handle = InvalidPortHandle;
    PortResult result = 0xEE;
    explicit OpenedPort(const std::string& path) { result = OpenLine(path, handle); }
    // Runs after a failed open too, so ClosePort is then called with whatever handle that open
    // left, which the tests of refused opens expect to be InvalidPortHandle.
    ~OpenedPort() { Ports().ClosePort(handle); }
    // Two copies would close the same handle twice, and by then its number might belong to another
    // open file.
    OpenedPort(const OpenedPort&) = delete;
    OpenedPort& operator=(const OpenedPort&) = delete;
};

// Sends one byte each way, proving that handle drives the terminal's line.
void ExpectLineWorks(PseudoTerminal& pty, PortHandle handle) {
    // A failed ASSERT here leaves this helper but not the test that called it, so the caller's
    // next steps still run.
    ASSERT_TRUE(Ports().SendAhead(handle, 0xA5));
    EXPECT_EQ(pty.Receive(1, std::chrono::seconds(5)), std::vector<std::uint8_t>{0xA5});
    // The answer differs from the byte sent in every bit (0xA5 is 10100101, 0x5A is 01011010), so
    // an echo of the first byte cannot pass for it.
    ASSERT_TRUE(pty.Send({0x5A}));
    std::uint8_t b = 0;
    PortResult result = 0xEE;
    Ports().ReadByte(handle, b, result);
    EXPECT_EQ(result, port_result::Ok);
    EXPECT_EQ(b, 0x5A);
}

// Every test starts and ends with the system's console list.
class OpenDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure in SetUp keeps the test body from running, so the tests need not check the
        // terminal again.
        ASSERT_TRUE(pty.IsOpen());
        SetConsoleListPath("");
    }
    // The path is set through a free function and is not part of the fixture. Without this reset a
    // test that points it at its own file would leave it pointing there for the next test.
    void TearDown() override { SetConsoleListPath(""); }

    // Members outlive the locals of a test body, so an OpenedPort there is closed while its
    // terminal still exists.
    PseudoTerminal pty;
    TempDir scratch;
};

TEST_F(OpenDeviceTest, OpensTerminalWithTransparentInstrumentLine) {
    OpenedPort port(pty.SlavePath());
    ASSERT_EQ(port.result, port_result::Ok);
    ASSERT_NE(port.handle, InvalidPortHandle);

    // The handle is used directly as a file descriptor here, which lets the test ask the system
    // what was really set instead of trusting the port layer.
    termios t{};
    ASSERT_EQ(tcgetattr(port.handle, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), speed_t{B9600});
    EXPECT_EQ(cfgetispeed(&t), speed_t{B9600});
    // The mask takes in the whole character-size field plus the stop-bit and parity flags, so
    // equality means 8 data bits, two stop bits and no parity at once.
    EXPECT_EQ(t.c_cflag & (CSIZE | CSTOPB | PARENB), tcflag_t{CS8 | CSTOPB});
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // Each of these flags would alter or swallow binary data on input. ICRNL would turn 0x0D into
    // 0x0A, ISTRIP would cut 0xA5 down to 0x25, and IXON would take the bytes 0x11 and 0x13 as
    // flow control.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
    // With output processing on, a 0x0A byte in a message could go out as 0x0D 0x0A.
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    ExpectLineWorks(pty, port.handle);
}

TEST_F(OpenDeviceTest, SymbolicLinkLeadsToTheTerminal) {
    const std::string link = scratch.File("ttyUSB0");
    // The link has the name of a USB adapter but leads to the pseudo-terminal, so the open must
    // follow it to reach a working line.
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    OpenedPort port(link);
    ASSERT_EQ(port.result, port_result::Ok);
    ExpectLineWorks(pty, port.handle);
}

TEST_F(OpenDeviceTest, HeldPortIsRefusedUntilClosed) {
    const std::string link = scratch.File("ttyACM0");
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);

    // A bare handle instead of an OpenedPort, because the test has to close it midway and then
    // show that the terminal can be opened again.
    PortHandle first = InvalidPortHandle;
    ASSERT_EQ(OpenLine(pty.SlavePath(), first), port_result::Ok);
    // The second round reaches the held terminal under another name. Busy there shows that the
    // hold belongs to the terminal and not to the path it was opened by.
    for (const std::string& path : {pty.SlavePath(), link}) {
        PortHandle second = InvalidPortHandle;
        EXPECT_EQ(OpenLine(path, second), port_result::Busy) << path;
        EXPECT_EQ(second, InvalidPortHandle) << path;
    }
    // The refused opens took nothing from the holder.
    ExpectLineWorks(pty, first);
    Ports().ClosePort(first);

    OpenedPort again(pty.SlavePath());
    ASSERT_EQ(again.result, port_result::Ok);
    ExpectLineWorks(pty, again.handle);
}

TEST_F(OpenDeviceTest, PortNumberOutsideTheScanIsNoPort) {
    // 0 and 17 lie just outside the port numbers 1 to 16, and -5 stands for the negative ones.
    for (int portNo : {0, 17, -5}) {
        PortResult result = 0xEE;
        PortHandle handle = 12345;
        Ports().OpenPort(portNo, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result,
                         handle);
        EXPECT_EQ(result, port_result::NoSuchPort) << portNo;
        EXPECT_EQ(handle, InvalidPortHandle) << portNo;
    }
}

// Opens that fail for a path that is not a usable terminal.
struct PathCase {
    const char* what;
    // A function instead of a finished path, because the scratch folder does not exist yet when
    // the table is built. The lambdas in the table capture nothing, so they convert to this plain
    // pointer.
    std::string (*make)(const TempDir&);
    PortResult expected;
};

class UnusablePathTest : public OpenDeviceTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(UnusablePathTest, GivesItsResultAndNoHandle) {
    // Runs inside the test, so whatever the case creates lies in this test's own scratch folder.
    const std::string path = GetParam().make(scratch);
    PortHandle handle = InvalidPortHandle;
    EXPECT_EQ(OpenLine(path, handle), GetParam().expected) << path;
    EXPECT_EQ(handle, InvalidPortHandle);
}

// The first three paths lead to nothing, so the open itself fails and gives NoSuchPort. In the
// second of them /dev/null is no directory, which the system reports with a different error than a
// missing file, yet the result must be the same. The other paths exist but are not terminals, so
// they fail when their line settings are asked for.
INSTANTIATE_TEST_SUITE_P(
    Paths, UnusablePathTest,
    ::testing::Values(
        PathCase{"missing device", [](const TempDir& s) { return s.File("ttyUSB9"); },
                 port_result::NoSuchPort},
        PathCase{"missing directory", [](const TempDir&) { return std::string("/dev/null/ttyS0"); },
                 port_result::NoSuchPort},
        PathCase{"dangling link",
                 [](const TempDir& s) {
                     // The target "unplugged" is never created. The link itself exists, as one may
                     // after an adapter is pulled out, but following it finds nothing.
                     std::string link = s.File("ttyUSB1");
                     (void)symlink(s.File("unplugged").c_str(), link.c_str());
                     return link;
                 },
                 port_result::NoSuchPort},
        PathCase{"null device", [](const TempDir&) { return std::string("/dev/null"); },
                 port_result::GetStateFailed},
        PathCase{"regular file", [](const TempDir& s) { return s.WriteFile("data", "x"); },
                 port_result::GetStateFailed},
        PathCase{"directory", [](const TempDir& s) { return s.File(""); },
                 port_result::GetStateFailed},
        // A pipe given as a port: refused at once, never waiting for a writer.
        PathCase{"fifo",
                 [](const TempDir& s) {
                     std::string fifo = s.File("fifo");
                     (void)mkfifo(fifo.c_str(), 0600);
                     return fifo;
                 },
                 port_result::GetStateFailed}),
    test::NameByWhat());

TEST_F(OpenDeviceTest, LockedTerminalIsOtherFailure) {
    // The slave side of a pseudo-terminal cannot be opened until it is unlocked. The device
    // therefore exists and is held by nobody, and its failure must be neither NoSuchPort nor Busy.
    PseudoTerminal locked(PseudoTerminal::Slave::Locked);
    ASSERT_TRUE(locked.IsOpen());
    PortHandle handle = InvalidPortHandle;
    EXPECT_EQ(OpenLine(locked.SlavePath(), handle), port_result::OpenFailed);
    EXPECT_EQ(handle, InvalidPortHandle);
}

// Line settings the terminal interface cannot express.
struct SettingsCase {
    const char* what;
    std::uint32_t baud;
    std::uint8_t byteSize;
    std::uint8_t stopBits;
    std::uint8_t parity;
};

class RefusedSettingsTest : public OpenDeviceTest,
                            public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(RefusedSettingsTest, GiveSettingsFailureAndReleaseThePort) {
    const SettingsCase& c = GetParam();
    PortResult result = 0xEE;
    PortHandle handle = 12345;
    // The path is a good, free terminal, so the refusal can come only from the settings.
    Ports().OpenDevice(pty.SlavePath(), c.baud, c.byteSize, c.stopBits, c.parity, result, handle);
    EXPECT_EQ(result, port_result::SetStateFailed) << c.what;
    EXPECT_EQ(handle, InvalidPortHandle) << c.what;

    // A second open with good settings shows that the failed one let go of the terminal. Had it
    // kept its hold, this would give Busy.
    OpenedPort port(pty.SlavePath());
    EXPECT_EQ(port.result, port_result::Ok) << "still held after: " << c.what;
}

// Each row changes one value of 9600, 8, 2, 0, so a failure points at the one setting that was
// wrongly accepted.
INSTANTIATE_TEST_SUITE_P(Settings, RefusedSettingsTest,
                         ::testing::Values(SettingsCase{"speed 12345", 12345, 8, 2, 0},
                                           SettingsCase{"nine data bits", 9600, 9, 2, 0},
                                           SettingsCase{"stop-bit code 7", 9600, 8, 7, 0},
                                           SettingsCase{"parity code 9", 9600, 8, 2, 9}),
                         test::NameByWhat());

// The console rule: a terminal named in the console list is refused before
// any open. A locked terminal shows the difference: opening it fails with
// result 8, so result 7 proves that no open was tried.
struct ConsoleCase {
    const char* what;
    bool listed;
    PseudoTerminal::Slave slave;
    bool throughLink;
    PortResult expected;
};

class ConsoleRuleTest : public OpenDeviceTest, public ::testing::WithParamInterface<ConsoleCase> {};

TEST_P(ConsoleRuleTest, ListedTerminalIsNeverOpened) {
    const ConsoleCase& c = GetParam();
    PseudoTerminal console(c.slave);
    ASSERT_TRUE(console.IsOpen());
    // The list names terminals relative to /dev. A slave path of /dev/pts/3, for example, becomes
    // pts/3.
    const std::string name = console.SlavePath().substr(std::string("/dev/").size());
    // For that example the file holds "tty0 pts/3" when the terminal is listed and just "tty0"
    // when it is not. The terminal comes second on the line, so a reader that looked at the first
    // name alone would miss it.
    SetConsoleListPath(scratch.WriteFile("active", c.listed ? "tty0 " + name + "\n" : "tty0\n"));

    std::string path = console.SlavePath();
    if (c.throughLink) {
        // The link's name is not in the list, so the rule can work only if it is applied to the
        // terminal behind the link.
        path = scratch.File("ttyS0");
        ASSERT_EQ(symlink(console.SlavePath().c_str(), path.c_str()), 0);
    }
    // Declared after the console terminal, so the rows that do open it close the port before the
    // terminal goes away.
    OpenedPort port(path);
    EXPECT_EQ(port.result, c.expected) << c.what;
}

// The two locked rows differ only in the listing and give Busy against OpenFailed. The last row
// shows that an unlisted terminal still opens, so the rule does not refuse everything.
INSTANTIATE_TEST_SUITE_P(
    Consoles, ConsoleRuleTest,
    ::testing::Values(
        ConsoleCase{"listed", true, PseudoTerminal::Slave::Unlocked, false, port_result::Busy},
        ConsoleCase{"listed, reached through a link", true, PseudoTerminal::Slave::Unlocked, true,
                    port_result::Busy},
        ConsoleCase{"listed and locked", true, PseudoTerminal::Slave::Locked, false,
                    port_result::Busy},
        ConsoleCase{"not listed, locked", false, PseudoTerminal::Slave::Locked, false,
                    port_result::OpenFailed},
        ConsoleCase{"not listed", false, PseudoTerminal::Slave::Unlocked, false, port_result::Ok}),
    test::NameByWhat());

TEST_F(OpenDeviceTest, UnreadableConsoleListNamesNoTerminal) {
    // The file is never created. A list that cannot be read must count as one without names, or no
    // port could be opened on a system that lacks it.
    SetConsoleListPath(scratch.File("no-such-list"));
    OpenedPort port(pty.SlavePath());
    EXPECT_EQ(port.result, port_result::Ok);
}

// Another program, run by an ordinary user, tries the same terminal: either
// through these routines (its exit code is their result) or with a plain
// open, as a terminal program would (its exit code is the open's errno, 0
// when it succeeds).
struct OtherUserCase {
    const char* what;
    bool plainOpen;
    bool everyoneMayOpen;
    bool heldHere;
    int expected;
};

// Added to the open's result when the port layer says that access was denied.
constexpr int kDeniedMark = 50;

// Meant for a forked child, since it gives up the superuser's rights for good. The returned value
// becomes the exit code, so it has to fit in 8 bits. A denied open, for example, gives 50 + 7 =
// 57.
int OpenAsOtherUser(const std::string& path, bool plainOpen) {
    const gid_t nobody = 65534;
    // The order matters: setuid comes last because, once the user is no longer the superuser, the
    // system would refuse to change the groups.
    if (setgroups(0, nullptr) != 0 || setgid(nobody) != 0 || setuid(nobody) != 0) {
        // Matches no expected outcome in the table, so a failed change of user cannot pass for a
        // result of the open.
        return 100;
    }
    // Linux lets the superuser open a terminal even in exclusive mode, so this attempt tells
    // something only after the change of user above.
    if (plainOpen) {
        return open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK) < 0 ? errno : 0;
    }
    PortHandle handle = InvalidPortHandle;
    const PortResult result = OpenLine(path, handle);
    // A refusal for want of access is told apart from a held port.
    return Ports().AccessDenied(path) ? kDeniedMark + result : result;
}

class OtherUserTest : public OpenDeviceTest, public ::testing::WithParamInterface<OtherUserCase> {};

TEST_P(OtherUserTest, GetsTheExpectedOutcome) {
    const OtherUserCase& c = GetParam();
    if (geteuid() != 0) {
        GTEST_SKIP() << "NOT CHECKED without the superuser (only it can act as another user): "
                        "that another user's open, case \""
                     << c.what << "\", gives " << c.expected
                     << "; whether other users are kept out of a held port is untested here";
    }
    if (c.everyoneMayOpen) {
        // Opens the device file to everybody, so that a refusal in these rows comes from the hold
        // and not from the file's permissions.
        ASSERT_EQ(chmod(pty.SlavePath().c_str(), 0666), 0);
    }
    // Optional, so that the port is opened only in the rows that ask for it and yet stays held
    // until the child has finished.
    std::optional<OpenedPort> holder;
    if (c.heldHere) {
        holder.emplace(pty.SlavePath());
        ASSERT_EQ(holder->result, port_result::Ok);
        // A refused second open here must leave the hold as it was.
        PortHandle second = InvalidPortHandle;
        ASSERT_EQ(OpenLine(pty.SlavePath(), second), port_result::Busy);
    }

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // _exit ends the child at once. A normal return would let it run on through the remaining
        // tests, and a plain exit would run the static destructors on its copies of the parent's
        // objects.
        _exit(OpenAsOtherUser(pty.SlavePath(), c.plainOpen));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code, so this check has to come before the code is
    // read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.expected) << c.what;
}

// The third and fifth rows repeat the second and fourth without a holder. They show that the
// refusals come from the hold, as the same user gets in once the port is free.
INSTANTIATE_TEST_SUITE_P(
    Users, OtherUserTest,
    ::testing::Values(OtherUserCase{"access denied", false, false, false,
                                    kDeniedMark + port_result::Busy},
                      OtherUserCase{"held by this program", false, true, true, port_result::Busy},
                      OtherUserCase{"free and allowed", false, true, false, port_result::Ok},
                      OtherUserCase{"plain open of the held port", true, true, true, EBUSY},
                      OtherUserCase{"plain open of the free port", true, true, false, 0}),
    test::NameByWhat());

// The terminal's settings as another program would see them.
struct SeenSettings {
    tcflag_t iflag, oflag, cflag, lflag;
    speed_t ispeed, ospeed;
    cc_t vmin, vtime, vintr;
    // termios has no comparison of its own, hence this copy of the fields that matter. Of the
    // control characters only VMIN, VTIME and VINTR are compared.
    bool operator==(const SeenSettings&) const = default;
};

// Gives nothing both when the terminal cannot be opened and when its settings cannot be read, so
// callers that need real settings check for a value first.
std::optional<SeenSettings> ReadSettings(const std::string& path) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    termios t{};
    const bool read = tcgetattr(fd, &t) == 0;
    close(fd);
    if (!read) return std::nullopt;
    return SeenSettings{t.c_iflag,       t.c_oflag,    t.c_cflag,     t.c_lflag,    cfgetispeed(&t),
                        cfgetospeed(&t), t.c_cc[VMIN], t.c_cc[VTIME], t.c_cc[VINTR]};
}

// Gives the terminal the settings another program left on it.
bool Prepare(const std::string& path, void (*change)(termios&)) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    termios t{};
    // Changes what is already there: the settings are read, passed to the callback and written
    // back. The comma expression runs only if the read worked, so the callback never sees an
    // unfilled structure.
    const bool done = tcgetattr(fd, &t) == 0 && (change(t), tcsetattr(fd, TCSANOW, &t) == 0);
    // The settings outlive this descriptor, because the master side of the pseudo-terminal stays
    // open in the test.
    close(fd);
    return done;
}

struct FoundCase {
    const char* what;
    void (*change)(termios&);
};

class LeftAsFoundTest : public OpenDeviceTest, public ::testing::WithParamInterface<FoundCase> {};

TEST_P(LeftAsFoundTest, PortGetsBackEverySettingAtClose) {
    ASSERT_TRUE(Prepare(pty.SlavePath(), GetParam().change));
    const std::optional<SeenSettings> before = ReadSettings(pty.SlavePath());
    ASSERT_TRUE(before);
    {
        // The inner block closes the port at its end, before the settings are read for the last
        // time.
        OpenedPort port(pty.SlavePath());
        ASSERT_EQ(port.result, port_result::Ok);
        // Guards against an empty test: if opening left the settings alone, finding them unchanged
        // later would prove nothing. An outside open that is refused while the port is held gives
        // nullopt, which also counts as different.
        ASSERT_NE(ReadSettings(pty.SlavePath()), before) << "the test changes nothing";
        ExpectLineWorks(pty, port.handle);
    }
    EXPECT_EQ(ReadSettings(pty.SlavePath()), before) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LeftAsFoundTest,
    ::testing::Values(FoundCase{"a terminal program's cooked line at 115200",
                                [](termios& tio) {
                                    tio.c_lflag |= ICANON | ECHO | ISIG;
                                    tio.c_iflag |= ICRNL | IXON;
                                    tio.c_oflag |= OPOST;
                                    cfsetspeed(&tio, B115200);
                                }},
                      FoundCase{"7 data bits, odd parity, one stop bit, hang-up on close",
                                [](termios& tio) {
                                    // The size field has to be cleared first. CS7 is 0x20 and CS8
                                    // is 0x30, so adding CS7 to a field that holds CS8 would leave
                                    // CS8.
                                    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB);
                                    tio.c_cflag |= CS7 | PARENB | PARODD | HUPCL;
                                    cfsetspeed(&tio, B19200);
                                }},
                      FoundCase{"no hang-up on close, other read timing",
                                [](termios& tio) {
                                    tio.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
                                    // Has to come before the lines below, because cfmakeraw itself
                                    // sets VMIN to 1 and VTIME to 0 and would overwrite the 5 and
                                    // the 7.
                                    cfmakeraw(&tio);
                                    tio.c_cc[VMIN] = 5;
                                    tio.c_cc[VTIME] = 7;
                                    tio.c_cc[VINTR] = 0x10;
                                    cfsetspeed(&tio, B4800);
                                }}),
    test::NameByWhat());

// For the name ttyUSB6 the file is LCK..ttyUSB6 inside the folder.
std::string LockIn(const std::string& folder, const std::string& name) {
    return folder + "/LCK.." + name;
}

// Returns an empty text for a missing, unreadable or empty file alike. It reads once, at most 64
// bytes, so anything longer is cut off.
std::string FileText(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return text;
    char buffer[64];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

TEST_F(OpenDeviceTest, OurLockFileLastsWhileThePortIsOpen) {
    const std::string link = scratch.File("ttyUSB6");
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    // The expected name comes from the link the port was opened by, not from the pseudo-terminal
    // behind it.
    const std::string lock = LockIn(LockFolder().Path().string(), "ttyUSB6");
    {
        OpenedPort port(link);
        ASSERT_EQ(port.result, port_result::Ok);
        EXPECT_EQ(FileText(lock), LockFileText(static_cast<int>(getpid())));
    }
    // access gives 0 when the file exists, so any other value means that the close removed it.
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "left behind after the close";
}

TEST_F(OpenDeviceTest, PortOfAnotherProgramsLockFileIsNeitherOpenedNorChanged) {
    const std::string link = scratch.File("ttyUSB7");
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    // This child does nothing but wait. It lends the lock file the number of a living process,
    // without opening the terminal itself.
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        pause();
        _exit(0);
    }
    const std::string lock = LockIn(LockFolder().Path().string(), "ttyUSB7");
    {
        std::FILE* f = std::fopen(lock.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(LockFileText(other).c_str(), f);
        std::fclose(f);
    }
    // Taken before the refused open, to show that a refusal does not even touch the line settings.
    const std::optional<SeenSettings> before = ReadSettings(pty.SlavePath());
    PortHandle handle = InvalidPortHandle;
    EXPECT_EQ(OpenLine(link, handle), port_result::Busy);
    EXPECT_EQ(handle, InvalidPortHandle);
    EXPECT_EQ(ReadSettings(pty.SlavePath()), before);
    const std::optional<HeldVerdict> refusal = Ports().Refusal(link);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->holder.how, HoldKind::LockFile);
    EXPECT_EQ(refusal->holder.pid, other);
    EXPECT_EQ(FileText(lock), LockFileText(other)) << "another program's lock file was touched";

    kill(other, SIGKILL);
    int status = 0;
    // Waiting is part of the setup. A killed child keeps its process number until its parent has
    // collected it, so without this the lock could still seem to have a living owner.
    waitpid(other, &status, 0);
    // Its program gone, the lock is stale: the port opens and the lock is ours.
    OpenedPort port(link);
    ASSERT_EQ(port.result, port_result::Ok);
    // The successful open must also clear the refusal that the earlier attempt on the same path
    // left behind.
    EXPECT_FALSE(Ports().Refusal(link));
    EXPECT_EQ(FileText(lock), LockFileText(static_cast<int>(getpid())));
}

class StopSignalTest : public OpenDeviceTest, public ::testing::WithParamInterface<int> {};

// A program stopped by a signal while it has a port open still puts it
// back and removes its lock file, and ends by that signal.
TEST_P(StopSignalTest, PortIsPutBackAndLockRemoved) {
    const int sig = GetParam();
    const std::string link = scratch.File("ttyACM2");
    ASSERT_EQ(symlink(pty.SlavePath().c_str(), link.c_str()), 0);
    const std::string lock = LockIn(LockFolder().Path().string(), "ttyACM2");
    // Gives the line settings that differ from the program's own, so that putting them back can be
    // seen.
    ASSERT_TRUE(Prepare(pty.SlavePath(), [](termios& t) {
        t.c_lflag |= ICANON | ECHO;
        cfsetspeed(&t, B38400);
    }));
    const std::optional<SeenSettings> before = ReadSettings(pty.SlavePath());
    // The child sends its open result through this pipe, so the parent sends the signal only after
    // the port is open.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        // Called in the child alone, so the test process keeps its own handling of signals.
        CleanUpPortsOnSignals();
        TermiosPortOps ports;
        ports.SetLockFolders({LockFolder().Path().string()});
        PortResult result = 0xEE;
        PortHandle handle = InvalidPortHandle;
        ports.OpenDevice(link, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result,
                         handle);
        (void)write(ready[1], &result, 1);
        // pause returns after a signal that was handled, so the loop leaves the signal itself as
        // the only way for the child to end.
        for (;;) pause();
    }
    // With the parent's copy of the write end closed, a child that dies early makes the read below
    // return 0 instead of blocking forever.
    close(ready[1]);
    PortResult childResult = 0xEE;
    ASSERT_EQ(read(ready[0], &childResult, 1), 1);
    close(ready[0]);
    ASSERT_EQ(childResult, port_result::Ok);
    EXPECT_EQ(FileText(lock), LockFileText(child));
    EXPECT_NE(ReadSettings(pty.SlavePath()), before);

    ASSERT_EQ(kill(child, sig), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The child has to die by the signal itself. A cleanup that finished with an ordinary exit
    // would fail here, even with everything put back.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_NE(access(lock.c_str(), F_OK), 0) << "lock file left after signal " << sig;
    EXPECT_EQ(ReadSettings(pty.SlavePath()), before);
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& signal) {
                             // Gives the short name, INT for SIGINT, which contains only
                             // characters that are allowed in a test name.
                             return std::string(sigabbrev_np(signal.param));
                         });

}  // namespace
}  // namespace varnok::posix
