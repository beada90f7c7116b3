#pragma once
#include <gtest/gtest.h>

#include "PseudoTerminal.h"
#include "linux/serial/ComPort.h"
#include "support/TempDir.h"

namespace varnok::test {

// A port opened with the program's line settings on a pseudo-terminal whose
// master side plays the instrument; closed at the end of the test.
class OpenPortFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(pty.IsOpen());
        port.SetLockFolders({locks.Path().string()});
        PortResult result = 0xEE;
        port.OpenDevice(pty.SlavePath(), kLineBaud, kLineByteSize, kLineStopBits, kLineParity,
                        result, handle);
        ASSERT_EQ(result, port_result::Ok);
    }
    void TearDown() override { port.ClosePort(handle); }

    PseudoTerminal pty;
    TempDir locks;  // our lock files go here, never among the machine's
    posix::TermiosPortOps port;
    PortHandle handle = InvalidPortHandle;
};

}  // namespace varnok::test
