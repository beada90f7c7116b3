#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/Clock.h"
#include "device/PortOps.h"

namespace varnok::tool {

// Passes every operation on to another PortOps; the layers below change
// one or two of them.
class ForwardingPortOps : public PortOps {
public:
    explicit ForwardingPortOps(PortOps& inner) : inner_(inner) {}
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override {
        inner_.OpenPort(portNo, baud, byteSize, stopBits, parity, result, handle);
    }
    bool SetReadTimeout(PortHandle handle, std::uint32_t ms) override {
        return inner_.SetReadTimeout(handle, ms);
    }
    void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) override {
        inner_.ReadByte(handle, b, result);
    }
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override {
        inner_.WriteByte(handle, b, result);
    }
    void PurgeRx(PortHandle handle) override { inner_.PurgeRx(handle); }
    bool SendAhead(PortHandle handle, std::uint8_t b) override {
        return inner_.SendAhead(handle, b);
    }
    void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) override {
        inner_.WriteBlock(handle, data, len);
    }
    void ClosePort(PortHandle handle) override { inner_.ClosePort(handle); }

protected:
    PortOps& inner_;
};

// Only one port number exists (--port); every other one is missing and is
// not touched. A port outside the window's sixteen numbers (a port given by
// name) stands where the scan starts, at the first number, and is passed
// on under its own.
class OnePortOps final : public ForwardingPortOps {
public:
    OnePortOps(PortOps& inner, int portNo) : ForwardingPortOps(inner), portNo_(portNo) {}
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;

private:
    int portNo_;
};

// Writes every byte on the line, with its direction and a time stamp, and
// every open and close, to a trace file (--trace). One line each:
//   <seconds since the start> <port number> open <result> <device name>
// (the port number is "-" for a port given by name)
//   <seconds> <port> > <byte in hex>           a byte to the instrument
//   <seconds> <port> < <byte in hex>           a byte from the instrument
//   <seconds> <port> < none <result>           a read that got no byte
//   <seconds> <port> close
class TracingPortOps final : public ForwardingPortOps {
public:
    TracingPortOps(PortOps& inner, Clock& clock, std::FILE* trace,
                   std::function<std::string(int)> deviceName);
    void OpenPort(int portNo, std::uint32_t baud, std::uint8_t byteSize, std::uint8_t stopBits,
                  std::uint8_t parity, PortResult& result, PortHandle& handle) override;
    void ReadByte(PortHandle handle, std::uint8_t& b, PortResult& result) override;
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override;
    bool SendAhead(PortHandle handle, std::uint8_t b) override;
    void WriteBlock(PortHandle handle, const std::uint8_t* data, std::size_t len) override;
    void ClosePort(PortHandle handle) override;

private:
    void Line(const char* what, int value = -1, const std::string& tail = {});
    Clock& clock_;
    std::FILE* trace_;
    std::function<std::string(int)> deviceName_;
    std::uint64_t startUs_;
    int portNo_ = 0;  // the port open now, or the last one opened
};

// Counts the image bytes handed to the port one by one (the table and
// parameter transfers use single-byte writes; requests go in one block),
// and keeps them for the record.
class WriteCounter final : public ForwardingPortOps {
public:
    explicit WriteCounter(PortOps& inner) : ForwardingPortOps(inner) {}
    void WriteByte(PortHandle handle, std::uint8_t b, PortResult& result) override;
    // The bytes handed over since the last Reset, for a progress line.
    std::size_t Written() const { return written_.load(); }
    PortHandle LastHandle() const { return handle_.load(); }
    void Reset() { written_ = 0; }
    // Every image byte that the port took, in order; read once the load is
    // over.
    const std::vector<std::uint8_t>& Sent() const { return sent_; }

private:
    std::atomic<std::size_t> written_{0};
    std::vector<std::uint8_t> sent_;
    std::atomic<PortHandle> handle_{InvalidPortHandle};
};

}  // namespace varnok::tool
