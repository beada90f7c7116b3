#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace varnok::test {

// A pseudo-terminal standing in for a serial line: the port routines open
// its slave side by path, and the test plays the instrument on the master.
class PseudoTerminal {
public:
    enum class Slave { Unlocked, Locked };

    // A locked slave refuses every open (the kernel answers EIO).
    explicit PseudoTerminal(Slave slave = Slave::Unlocked);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool IsOpen() const { return master_ >= 0; }
    const std::string& SlavePath() const { return slavePath_; }

    // Sends bytes towards the port, as the instrument would.
    bool Send(const std::vector<std::uint8_t>& bytes);

    // What the port sent: up to count bytes, waiting no longer than limit.
    std::vector<std::uint8_t> Receive(std::size_t count, std::chrono::milliseconds limit);

    // The instrument goes away: the port side sees a hang-up.
    void CloseMaster();

private:
    int master_ = -1;
    std::string slavePath_;
};

// Waits until at least count received bytes wait to be read on fd.
bool WaitForPendingInput(int fd, int count, std::chrono::milliseconds limit);

}  // namespace varnok::test
