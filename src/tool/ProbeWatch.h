#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "tool/Environment.h"
#include "tool/PortDecorators.h"

namespace varnok::tool {

// How one port fared in the scan.
enum class PortOutcome {
    Missing,       // no such device
    HeldByOther,   // another program holds it (or, where the system cannot tell, access is refused)
    AccessDenied,  // this user may not open it
    NotUsable,     // it opened but is not a usable serial line (results 2 to 5, 8)
    SendFailed,    // the byte ahead of the request could not be sent
    Silent,        // no reply byte came
    ShortReply,    // the reply stopped early
    WrongCode,     // the whole reply came, with a wrong check code
    Found,         // a valid reply: an instrument answered
};

struct PortAttempt {
    int portNo = 0;
    int probeNo = 0;  // 1 point-to-point, 2 network
    PortResult openResult = 0;
    PortOutcome outcome = PortOutcome::Missing;
    std::vector<std::uint8_t> reply;  // the reply bytes read
};

// Told of each port that discovery tries, as soon as its attempt is settled.
class ProbeObserver {
public:
    virtual ~ProbeObserver() = default;
    virtual void PortTried(const PortAttempt& attempt) = 0;
};

// Tells every observer in turn.
class ProbeObservers final : public ProbeObserver {
public:
    void Add(ProbeObserver& observer) { observers_.push_back(&observer); }
    void PortTried(const PortAttempt& attempt) override {
        for (ProbeObserver* o : observers_) o->PortTried(attempt);
    }

private:
    std::vector<ProbeObserver*> observers_;
};

// Keeps the attempt in which an instrument answered, if any.
class FoundInstrument final : public ProbeObserver {
public:
    void PortTried(const PortAttempt& attempt) override {
        if (attempt.outcome == PortOutcome::Found && !found_) found_ = attempt;
    }
    const std::optional<PortAttempt>& Found() const { return found_; }

private:
    std::optional<PortAttempt> found_;
};

// How the port layer refused a busy port: access denied where it says so,
// held by another program otherwise (ProbeWatch's refusalOf).
inline std::function<PortOutcome(int)> RefusalOf(PortLayer& layer) {
    return [&layer](int portNo) {
        return layer.AccessDenied(portNo) ? PortOutcome::AccessDenied : PortOutcome::HeldByOther;
    };
}

// Watches discovery on the port operations and tells the observer how each
// port fared as it happens. A port that the layer below refuses as busy is
// held by another program unless refusalOf says that access was denied.
class ProbeWatch final : public ForwardingPortOps {
public:
    ProbeWatch(PortOps& inner, ProbeObserver& observer,
               std::function<PortOutcome(int portNo)> refusalOf = {})
        : ForwardingPortOps(inner), observer_(observer), refusalOf_(std::move(refusalOf)) {}

    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;
    void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) override;
    bool SendAhead(PortHandle handle, std::uint8_t b) override;
    void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) override;
    void ClosePort(PortHandle handle) override;
    // Discovery is over: settles an attempt whose port is still open. The
    // watch ends; later operations (a load) pass through unwatched.
    void Finish();

private:
    void Settle();
    ProbeObserver& observer_;
    std::function<PortOutcome(int)> refusalOf_;
    bool watching_ = true;
    int probeNo_ = 1;
    int lastPortNo_ = 0;
    bool open_ = false;
    bool sendFailed_ = false;
    std::size_t replyLen_ = 0;
    PortAttempt current_;
};

}  // namespace varnok::tool
