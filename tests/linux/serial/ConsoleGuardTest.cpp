// The console rule matches a listed name by the kernel's own device number:
// where /dev/<name> leads to another terminal (a private /dev, a renamed
// device), that terminal is not the console, and the console itself still is.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>

#include "PseudoTerminal.h"
#include "linux/serial/ConsoleGuard.h"
#include "support/TempDir.h"

namespace varnok::posix {
namespace {

using test::PseudoTerminal;
using test::TempDir;

// The kernel's number for the first serial port, if the machine has one.
bool KernelTtyS0(dev_t& number) {
    std::ifstream in("/sys/class/tty/ttyS0/dev");
    unsigned major = 0, minor = 0;
    char colon = 0;
    if (!(in >> major >> colon >> minor) || colon != ':') return false;
    number = makedev(major, minor);
    return true;
}

TEST(ConsoleGuard, ListedNameIsTheKernelsDeviceNotWhatDevNameLeadsTo) {
    dev_t console = 0;
    if (!KernelTtyS0(console)) GTEST_SKIP() << "this machine has no ttyS0";
    // Only this test's process sees the changed /dev: a private mount
    // namespace in which /dev/ttyS0 is a pseudo-terminal.
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no private mount namespace here (needs root)";
    }
    PseudoTerminal pty;
    ASSERT_TRUE(pty.IsOpen());
    ASSERT_EQ(mount(pty.SlavePath().c_str(), "/dev/ttyS0", nullptr, MS_BIND, nullptr), 0);
    struct stat st {};
    ASSERT_EQ(stat("/dev/ttyS0", &st), 0);
    ASSERT_NE(st.st_rdev, console);

    TempDir scratch;
    SetConsoleListPath(scratch.WriteFile("active", "ttyS0\n"));
    EXPECT_FALSE(IsSystemConsole(st.st_rdev))
        << "a terminal standing in for ttyS0 is not the console";
    EXPECT_TRUE(IsSystemConsole(console));
    SetConsoleListPath("");
    umount2("/dev/ttyS0", MNT_DETACH);
}

}  // namespace
}  // namespace varnok::posix
