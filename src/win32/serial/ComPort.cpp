/*
 * Opens, drives and closes a serial port through Win32 calls, and leaves the port's settings as it
 * found them. OpenPort only builds the device name; OpenDevice does the work and, once every step
 * has succeeded, stores the settings it found in found_ under the new handle. Reads, writes and
 * purges use the handle alone and don't consult found_. ClosePort looks the handle up there,
 * restores the settings and closes it, so a handle from OpenPort should be given back through
 * ClosePort.
 */
#include "win32/serial/ComPort.h"

#include <windows.h>

#include <memory>
#include <utility>

#include "win32/serial/LineState.h"
#include "win32/serial/PortNames.h"

namespace varnok::win32 {

namespace {

constexpr std::uint32_t kOpenReadTimeoutMs = 3000;

HANDLE ToHandle(PortHandle h) { return reinterpret_cast<HANDLE>(h); }
PortHandle FromHandle(HANDLE h) { return reinterpret_cast<PortHandle>(h); }

}  // namespace

struct Win32PortOps::FoundState {
    DCB dcb{};
    COMMTIMEOUTS timeouts{};
    bool timeoutsKnown = false;
};

namespace {

// Puts back what the port had before the open changed it.
void PutBack(HANDLE h, const DCB& dcb, const COMMTIMEOUTS* timeouts) {
    // The Win32 calls take non-const pointers, hence the copies. Their outcomes are ignored, so
    // the time-outs are still restored when the settings are refused.
    DCB settings = dcb;
    SetCommState(h, &settings);
    if (timeouts != nullptr) {
        COMMTIMEOUTS t = *timeouts;
        SetCommTimeouts(h, &t);
    }
}

}  // namespace

// Constructor and destructor are defined here, where FoundState is complete: the map's unique_ptr
// cannot delete the type the header only declares.
Win32PortOps::Win32PortOps() = default;
Win32PortOps::~Win32PortOps() = default;

PortResult OpenFailureResult(unsigned long systemError) {
    switch (systemError) {
        case ERROR_FILE_NOT_FOUND:
            return port_result::NoSuchPort;
        case ERROR_ACCESS_DENIED:
            return port_result::Busy;
        default:
            return port_result::OpenFailed;
    }
}

void Win32PortOps::OpenPort(int PortNo, std::uint32_t Baud, std::uint8_t ByteSize,
                            std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                            PortHandle& Handle) {
    OpenDevice(PortDeviceName(PortNo), Baud, ByteSize, StopBits, Parity, Result, Handle);
}

void Win32PortOps::OpenDevice(const std::string& Device, std::uint32_t Baud, std::uint8_t ByteSize,
                              std::uint8_t StopBits, std::uint8_t Parity, PortResult& Result,
                              PortHandle& Handle) {
    Handle = InvalidPortHandle;
    const HANDLE h = CreateFileA(Device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        Result = OpenFailureResult(GetLastError());
        return;
    }
    auto found = std::make_unique<FoundState>();
    bool changed = false;
    // Captures by reference, so it sees changed and timeoutsKnown as they stand at the moment of
    // failure. Restoring comes before CloseHandle because it needs the open handle.
    const auto fail = [&](PortResult why) {
        if (changed) PutBack(h, found->dcb, found->timeoutsKnown ? &found->timeouts : nullptr);
        CloseHandle(h);
        Result = why;
    };

    // GetCommState requires the record's length to be filled in beforehand.
    found->dcb.DCBlength = sizeof found->dcb;
    if (!GetCommState(h, &found->dcb)) return fail(port_result::GetStateFailed);
    // A failure here does not stop the open; it only means that no time-outs are put back later.
    found->timeoutsKnown = GetCommTimeouts(h, &found->timeouts) != 0;
    // Work on a copy: found->dcb must stay as read, and the fields MakeLineState leaves alone keep
    // the port's values.
    DCB dcb = found->dcb;
    MakeLineState(dcb, Baud, ByteSize, StopBits, Parity);
    // Set before the call, so that even a refused SetCommState is followed by putting the old
    // settings back.
    changed = true;
    if (!SetCommState(h, &dcb)) return fail(port_result::SetStateFailed);
    if (!SetReadTimeout(FromHandle(h), kOpenReadTimeoutMs))
        return fail(port_result::TimeoutsFailed);
    if (!PurgeComm(h, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
        return fail(port_result::PurgeFailed);
    }
    // The handle is handed out only here; every earlier return leaves the InvalidPortHandle set at
    // the start.
    Handle = FromHandle(h);
    found_[Handle] = std::move(found);
    Result = port_result::Ok;
}

bool Win32PortOps::SetReadTimeout(PortHandle Handle, std::uint32_t Ms) {
    // The whole time-out record is replaced, so the write limit is set again along with the read
    // wait.
    COMMTIMEOUTS timeouts = MakeTimeouts(Ms);
    return SetCommTimeouts(ToHandle(Handle), &timeouts) != 0;
}

void Win32PortOps::ReadByte(PortHandle Handle, std::uint8_t& B, PortResult& Result) {
    std::uint8_t byte = 0;
    DWORD got = 0;
    // A read that times out still succeeds, with got at 0, which is why the count is tested
    // separately. B is left untouched unless a byte came.
    if (!ReadFile(ToHandle(Handle), &byte, 1, &got, nullptr)) {
        Result = port_result::CallFailed;
    } else if (got != 1) {
        Result = port_result::NothingMoved;
    } else {
        B = byte;
        Result = port_result::Ok;
    }
}

void Win32PortOps::WriteByte(PortHandle Handle, std::uint8_t B, PortResult& Result) {
    DWORD put = 0;
    if (!WriteFile(ToHandle(Handle), &B, 1, &put, nullptr)) {
        Result = port_result::CallFailed;
    } else if (put != 1) {
        Result = port_result::NothingMoved;
    } else {
        Result = port_result::Ok;
    }
}

void Win32PortOps::PurgeRx(PortHandle Handle) {
    // Only the receive flags are given, so queued output stays.
    PurgeComm(ToHandle(Handle), PURGE_RXABORT | PURGE_RXCLEAR);
}

bool Win32PortOps::SendAhead(PortHandle Handle, std::uint8_t B) {
    return TransmitCommChar(ToHandle(Handle), static_cast<char>(B)) != 0;
}

void Win32PortOps::WriteBlock(PortHandle Handle, const std::uint8_t* Data, std::size_t Len) {
    DWORD put = 0;
    WriteFile(ToHandle(Handle), Data, static_cast<DWORD>(Len), &put, nullptr);
}

void Win32PortOps::ClosePort(PortHandle Handle) {
    if (Handle == InvalidPortHandle) return;
    const auto it = found_.find(Handle);
    if (it != found_.end()) {
        const FoundState& f = *it->second;
        // Restore before erase, since f refers into the map entry, and before CloseHandle, which
        // ends the handle's use. A handle without an entry is just closed.
        PutBack(ToHandle(Handle), f.dcb, f.timeoutsKnown ? &f.timeouts : nullptr);
        found_.erase(it);
    }
    CloseHandle(ToHandle(Handle));
}

}  // namespace varnok::win32
