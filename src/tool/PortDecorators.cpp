/*
 * Layers that wrap a port and change some of its calls: one lets a single port number through, one
 * writes a trace of the traffic, and one counts and keeps bytes written singly. Each hands its
 * calls on to inner_, so they can be stacked, and the order of stacking decides what each one
 * sees.
 */
#include "tool/PortDecorators.h"

#include "device/PortNumbers.h"

namespace varnok::tool {

void OnePortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                          std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                          PortHandle& handle) {
    const bool outside = !IsScannedPortNo(portNo_);
    if (portNo != (outside ? kFirstPortNo : portNo_)) {
        // The inner layer is not called on this path, so both outputs must be set here.
        result = port_result::NoSuchPort;
        handle = InvalidPortHandle;
        return;
    }
    inner_.OpenPort(portNo_, baud, byteSize, stopBits, parity, result, handle);
}

TracingPortOps::TracingPortOps(PortOps& inner, Clock& clock, std::FILE* trace,
                               std::function<std::string(int)> deviceName)
    : ForwardingPortOps(inner),
      clock_(clock),
      trace_(trace),
      deviceName_(std::move(deviceName)),
      startUs_(clock.NowUs()) {}

void TracingPortOps::Line(const char* what, int value, const std::string& tail) {
    // Time runs from construction: 1234567 microseconds later prints as 1.234567.
    const std::uint64_t us = clock_.NowUs() - startUs_;
    // A port given by name has no number of the window's: "-".
    const std::string port = IsScannedPortNo(portNo_) ? std::to_string(portNo_) : "-";
    std::fprintf(trace_, "%llu.%06llu %s %s", static_cast<unsigned long long>(us / 1000000),
                 static_cast<unsigned long long>(us % 1000000), port.c_str(), what);
    // A negative value means the event has no byte to show.
    if (value >= 0) std::fprintf(trace_, " %02X", value);
    if (!tail.empty()) std::fprintf(trace_, " %s", tail.c_str());
    std::fputc('\n', trace_);
}

void TracingPortOps::OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize,
                              std::uint8_t stopBits, std::uint8_t parity, PortResult& result,
                              PortHandle& handle) {
    // Opens first because the trace line needs the result.
    inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    portNo_ = portNo;
    Line("open", -1, std::to_string(result) + " " + deviceName_(portNo));
}

void TracingPortOps::ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) {
    inner_.ReadByte(handle, b, result);
    if (result == port_result::Ok) {
        Line("<", b);
    } else {
        Line("<", -1, "none " + std::to_string(result));
    }
}

void TracingPortOps::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    // Traced before the write, so a byte whose write fails has its line too.
    Line(">", b);
    inner_.WriteByte(handle, b, result);
}

bool TracingPortOps::SendAhead(PortHandle handle, std::uint8_t b) {
    Line(">", b);
    return inner_.SendAhead(handle, b);
}

void TracingPortOps::WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) {
    for (std::size_t i = 0; i < len; ++i) Line(">", data[i]);
    inner_.WriteBlock(handle, data, len);
}

void TracingPortOps::ClosePort(PortHandle handle) {
    inner_.ClosePort(handle);
    Line("close");
    // Pushes out the lines stdio still buffers, once per close.
    std::fflush(trace_);
}

void WriteCounter::WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) {
    inner_.WriteByte(handle, b, result);
    if (result == port_result::Ok) sent_.push_back(b);
    handle_ = handle;
    // Counts failed writes too, while sent_ takes only those that returned Ok, so the two can
    // differ; Reset clears this count and leaves sent_ alone.
    ++written_;
}

}  // namespace varnok::tool
