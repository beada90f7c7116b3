/*
 * Plays the serial ports, the line to the meter and the clock in virtual time. Bytes sent go
 * through Transmit to the attached meter, whose answers are queued in the port's rx with their
 * arrival times; ReadByte takes them from there and moves nowUs_ forward. PortOf turns a handle
 * into its port, or logs a violation and gives null, which the callers turn into a failure or an
 * early return. A handle is good from a successful OpenPort until ClosePort erases it.
 */
#include "sim/SimLine.h"

#include <algorithm>
#include <stdexcept>

#include "device/PortNumbers.h"

namespace varnok::sim {

SimLine::SimLine() = default;

void SimLine::SetPort(int portNo, PortState state) {
    if (!IsScannedPortNo(portNo)) throw std::out_of_range("port number must be 1 to 16");
    // Gone dereferences the meter of a port in state Meter without a test, so that state is
    // refused until Attach has supplied the pointer.
    if (state == PortState::Meter && ports_[portNo].meter == nullptr) {
        throw std::logic_error("use Attach to put a meter behind a port");
    }
    ports_[portNo].state = state;
    if (state != PortState::Meter) ports_[portNo].meter = nullptr;
}

void SimLine::Attach(int portNo, FlowMeter& meter) {
    if (!IsScannedPortNo(portNo)) throw std::out_of_range("port number must be 1 to 16");
    ports_[portNo].meter = &meter;
    ports_[portNo].state = PortState::Meter;
}

PortState SimLine::StateOf(int portNo) const {
    return IsScannedPortNo(portNo) ? ports_[portNo].state : PortState::Missing;
}

// Stamps the current virtual time, so callers record before they move the clock. ReadByte records
// afterwards and therefore pushes its own entry with the start time it saved.
void SimLine::Record(LineEventKind kind, int port, PortResult result, std::uint64_t value,
                     std::vector<std::uint8_t> bytes) {
    events_.push_back({kind, nowUs_, port, result, value, std::move(bytes)});
}

void SimLine::Violation(std::string text) { violations_.push_back(std::move(text)); }

bool SimLine::Gone(const Port& port) const {
    return port.state == PortState::Meter && port.meter->HungUp();
}

// 0 can stand for "not open" because index 0 of ports_ is unused and OpenPort stores scanned
// numbers only.
int SimLine::PortNoOf(PortHandle handle) const {
    const auto it = open_.find(handle);
    return it == open_.end() ? 0 : it->second;
}

SimLine::Port* SimLine::PortOf(PortHandle handle, const char* operation) {
    const int portNo = PortNoOf(handle);
    if (portNo == 0) {
        Violation(std::string(operation) + " on handle " + std::to_string(handle) +
                  ", which is not open");
        return nullptr;
    }
    return &ports_[portNo];
}

void SimLine::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                       std::uint8_t parity, PortResult& result, PortHandle& handle) {
    // Set before any check, so a refused open leaves the caller with the invalid handle.
    handle = InvalidPortHandle;
    // This check and the next only log; the open then goes on and may still succeed.
    if (!open_.empty()) {
        Violation("port " + std::to_string(portNo) + " opened while port " +
                  std::to_string(open_.begin()->second) + " is open");
    }
    if (baud != kLineBaud || byteSize != kLineByteSize || stopBits != kLineStopBits ||
        parity != kLineParity) {
        Violation("port " + std::to_string(portNo) +
                  " opened with other line settings than 9600 8N2");
    }

    if (!IsScannedPortNo(portNo)) {
        result = port_result::NoSuchPort;
    } else {
        Port& port = ports_[portNo];
        switch (port.state) {
            case PortState::Missing:
                result = port_result::NoSuchPort;
                break;
            case PortState::Busy:
                result = port_result::Busy;
                break;
            case PortState::NotTerminal:
                result = port_result::GetStateFailed;
                break;
            case PortState::Silent:
                result = port_result::Ok;
                break;
            case PortState::Meter:
                // A meter that hung up has taken its port with it.
                result = Gone(port) ? port_result::NoSuchPort : port_result::Ok;
                break;
        }
        // Each successful open gets a new number, so a handle kept after ClosePort is not mistaken
        // for a later one. The time-out returns to its default and unread answers of an earlier
        // session are dropped.
        if (result == port_result::Ok) {
            handle = nextHandle_++;
            open_[handle] = portNo;
            readTimeoutMs_ = kOpenReadTimeoutMs;
            port.rx.clear();
            if (port.meter != nullptr) port.meter->LineReset();
        }
    }
    Record(LineEventKind::Open, portNo, result);
}

bool SimLine::SetReadTimeout(PortHandle handle, std::uint32_t ms) {
    Port* port = PortOf(handle, "SetReadTimeout");
    Record(LineEventKind::SetTimeout, PortNoOf(handle), 0, ms);
    if (port == nullptr) return false;
    // The time-out belongs to the whole line, not to a port, and lasts until the next successful
    // open.
    readTimeoutMs_ = ms;
    return true;
}

void SimLine::Transmit(Port& port, std::uint8_t b) {
    // The byte takes its time on the line before the meter sees it, and also when no meter is
    // there to hear it.
    nowUs_ += kByteTimeUs;
    if (port.meter == nullptr) return;
    for (std::uint8_t answer : port.meter->Receive(b, nowUs_)) {
        // Answer bytes queue behind one another: each starts when the last one ends, or now if the
        // line is free. With a free line at 5000, two answers arrive at 6146 and 7292.
        port.lineFreeAtUs = std::max(port.lineFreeAtUs, nowUs_) + kByteTimeUs;
        port.rx.push_back({answer, port.lineFreeAtUs});
    }
}

void SimLine::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    const std::uint64_t startUs = nowUs_;
    Port* port = PortOf(handle, "ReadByte");
    // A handle that names no port, or a port whose instrument has gone with
    // nothing left to read, fails the call.
    if (port == nullptr) {
        result = port_result::CallFailed;
        events_.push_back({LineEventKind::Read, startUs, PortNoOf(handle), result, 0, {}});
        return;
    }
    // Queued bytes come before the test for a vanished meter, so what it sent earlier can still be
    // read. A byte counts if it arrives by the deadline: at time 1000 with a time-out of 3000 ms
    // that is 3,001,000. The max keeps the clock from running back when the byte was already
    // waiting.
    if (!port->rx.empty() && port->rx.front().atUs <= nowUs_ + readTimeoutMs_ * 1000ull) {
        b = port->rx.front().byte;
        nowUs_ = std::max(nowUs_, port->rx.front().atUs);
        port->rx.pop_front();
        result = port_result::Ok;
    } else if (port->meter != nullptr && port->meter->Flooding()) {
        // A flooding instrument always has the next byte on its way.
        b = port->meter->Config().floodByte;
        nowUs_ += kByteTimeUs;
        result = port_result::Ok;
    } else if (!Gone(*port)) {
        // Silence costs the full time-out; a byte due later than that stays queued for another
        // read.
        nowUs_ += readTimeoutMs_ * 1000ull;
        result = port_result::NothingMoved;
    } else {
        result = port_result::CallFailed;
    }
    events_.push_back(
        {LineEventKind::Read, startUs, PortNoOf(handle), result, 0,
         result == port_result::Ok ? std::vector<std::uint8_t>{b} : std::vector<std::uint8_t>{}});
}

void SimLine::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    Port* port = PortOf(handle, "WriteByte");
    if (port == nullptr || Gone(*port)) {
        result = port_result::CallFailed;
    } else {
        result = port_result::Ok;
    }
    // Recorded before Transmit so that the event carries the time at which the byte began.
    Record(LineEventKind::WriteByte, PortNoOf(handle), result, 0, {b});
    if (result == port_result::Ok) Transmit(*port, b);
}

void SimLine::PurgeRx(PortHandle handle) {
    Port* port = PortOf(handle, "PurgeRx");
    // Transmit queues answers at once, so the dropped bytes can include some whose arrival time
    // still lies ahead.
    std::vector<std::uint8_t> dropped;
    if (port != nullptr) {
        for (const Arrival& a : port->rx) dropped.push_back(a.byte);
        port->rx.clear();
    }
    Record(LineEventKind::PurgeRx, PortNoOf(handle), 0, 0, std::move(dropped));
}

bool SimLine::SendAhead(PortHandle handle, std::uint8_t b) {
    Port* port = PortOf(handle, "SendAhead");
    const bool ok = port != nullptr && !Gone(*port);
    Record(LineEventKind::SendAhead, PortNoOf(handle), ok ? 0 : port_result::CallFailed, 0, {b});
    if (ok) Transmit(*port, b);
    return ok;
}

void SimLine::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    Port* port = PortOf(handle, "WriteBlock");
    Record(LineEventKind::WriteBlock, PortNoOf(handle), 0, 0,
           std::vector<std::uint8_t>(data, data + len));
    // There is no result to set, so a block for a closed port or a vanished meter shows only in
    // the event above.
    if (port == nullptr || Gone(*port)) return;
    for (std::size_t i = 0; i < len; ++i) Transmit(*port, data[i]);
}

void SimLine::ClosePort(PortHandle handle) {
    Port* port = PortOf(handle, "ClosePort");
    // Must precede the erase below, since PortNoOf finds the port number through open_.
    Record(LineEventKind::Close, PortNoOf(handle));
    if (port == nullptr) return;
    port->rx.clear();
    if (port->meter != nullptr) port->meter->LineReset();
    open_.erase(handle);
}

void SimLine::SleepUs(std::uint64_t us) {
    Record(LineEventKind::Sleep, 0, 0, us);
    nowUs_ += us;
}

std::vector<LineEvent> SimLine::EventsOf(LineEventKind kind) const {
    std::vector<LineEvent> out;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(out),
                 [kind](const LineEvent& e) { return e.kind == kind; });
    return out;
}

std::vector<int> SimLine::OpenPorts() const {
    std::vector<int> out;
    for (const LineEvent& e : events_) {
        // Refused opens count too, because OpenPort records them all.
        if (e.kind == LineEventKind::Open) out.push_back(e.port);
    }
    return out;
}

// If several ports are open, the map's order gives the lowest handle, which is the one opened
// first.
int SimLine::OpenPortNo() const { return open_.empty() ? 0 : open_.begin()->second; }

std::size_t SimLine::PendingRx() const {
    const int portNo = OpenPortNo();
    // Counts bytes that are still on their way as well as those that have arrived.
    return portNo == 0 ? 0 : ports_[portNo].rx.size();
}

}  // namespace varnok::sim
