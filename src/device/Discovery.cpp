#include "device/Discovery.h"

#include "device/Crc.h"

namespace varnok {

namespace {

void PrepareProbe(DeviceLink& link, std::uint8_t probeNo) {
    link.ProbeNo = probeNo;
    if (probeNo == 1) {
        // Point-to-point identification: 0xAA 0x01, 8-byte reply.
        link.TxBuf[0] = 0xAA;
        link.TxBuf[1] = 0x01;
        link.TxLen = 2;
        link.RxLen = 8;
    } else {
        // Network identification in Modbus RTU framing: address 1, function
        // 0x65 and their check code, 11-byte reply.
        link.TxBuf[0] = 0x01;
        link.TxBuf[1] = 0x65;
        const std::uint16_t crc = CrcOf(link.TxBuf.data(), 2);
        link.TxBuf[2] = LowByte(crc);
        link.TxBuf[3] = HighByte(crc);
        link.TxLen = 4;
        link.RxLen = 11;
    }
}

// Probes one port; true when a complete reply with a valid check code came.
// The port is left open in that case and closed otherwise.
bool ProbePort(DeviceLink& link, PortOps& port, int portNo) {
    link.PortOpen = false;
    PortResult result = 0;
    PortHandle handle = InvalidPortHandle;
    port.OpenPort(portNo, kLineBaud, kLineByteSize, kLineStopBits, kLineParity, result, handle);
    if (result != port_result::Ok) return false;

    link.PortHandle = handle;
    link.PortOpen = true;
    port.PurgeRx(handle);
    // A port that refuses the shorter time-out keeps the 3000 ms of OpenPort:
    // its probe only waits longer for a silent port, and a reply is read the
    // same. So the result changes nothing here.
    (void)port.SetReadTimeout(handle, kLinkReadTimeoutMs);

    bool replied = false;
    if (port.SendAhead(handle, 0x00)) {
        port.WriteBlock(handle, link.TxBuf.data(), link.TxLen);
        std::uint16_t crc = kCrcStart;
        int got = 0;
        while (got < link.RxLen) {
            std::uint8_t b = 0;
            port.ReadByte(handle, b, result);
            if (result != port_result::Ok) break;
            link.RxBuf[static_cast<std::size_t>(got)] = b;
            ++got;
            if (got <= link.RxLen - 2) ComputeCRC(b, crc);
        }
        replied = got == link.RxLen && link.RxBuf[link.RxLen - 1] == HighByte(crc) &&
                  link.RxBuf[link.RxLen - 2] == LowByte(crc);
    }
    if (!replied) {
        port.ClosePort(handle);
        link.PortHandle = InvalidPortHandle;
        link.PortOpen = false;
    }
    return replied;
}

}  // namespace

void DecodeIdentification(DeviceLink& link) {
    // With reply length N: type at byte N-7, version N-6, serial bytes N-5..N-2.
    const int n = link.RxLen;
    auto byteAt = [&](int k) { return link.RxBuf[static_cast<std::size_t>(k - 1)]; };
    link.DevType = byteAt(n - 7);
    link.DevVersion = byteAt(n - 6);
    const std::uint8_t s0 = byteAt(n - 5), s1 = byteAt(n - 4), s2 = byteAt(n - 3),
                       s3 = byteAt(n - 2);

    const bool allZero = (s0 | s1 | s2 | s3) == 0x00;
    const bool allOnes = (s0 & s1 & s2 & s3) == 0xFF;
    if (allZero || allOnes) {
        link.SerialKnown = false;  // DevSerial keeps its old value and is not used
        return;
    }
    link.SerialKnown = true;
    if (s2 == 0 || link.DevType == 8) {
        link.DevSerial = static_cast<std::uint16_t>(s0 + 256 * s1);
    } else {
        // Four decimal digits in the low halves of the four bytes.
        link.DevSerial = static_cast<std::uint16_t>((s0 & 0x0F) * 1000 + (s1 & 0x0F) * 100 +
                                                    (s2 & 0x0F) * 10 + (s3 & 0x0F));
    }
    // A type-0 instrument reporting 6217 carries a placeholder, not its number.
    if (link.DevType == 0 && link.DevSerial == 6217) link.SerialKnown = false;
}

void DecideCapabilities(DeviceLink& link) {
    const std::uint8_t t = link.DevType;
    const std::uint8_t v = link.DevVersion;
    link.TableCapable = t == 1 || t == 2 || t == 7 || t == 8 || t == 9;
    link.ParamCapable = ((t == 0 || t == 16) && v >= 102) || ((t == 5 || t == 11) && v >= 35) ||
                        (t == 6 && v >= 21);
}

Discovered Connection(DeviceLink& link, PortOps& port, UserInterface& ui) {
    ui.SetLoadEnabled(false);
    ui.SetStatus(kTextWait, StatusColour::Navy);
    ui.SetBusyCursor(true);
    ui.Repaint();

    link.Connected = false;
    for (std::uint8_t probe = 1; probe <= 2 && !link.Connected; ++probe) {
        PrepareProbe(link, probe);
        for (int portNo = kFirstPortNo; portNo <= kLastPortNo && !link.Connected; ++portNo) {
            link.Connected = ProbePort(link, port, portNo);
        }
    }
    if (link.Connected) {
        DecodeIdentification(link);
    } else {
        link.ProbeNo = 3;
    }

    ui.SetBusyCursor(false);
    Discovered outcome = Discovered::NoInstrument;
    if (!link.Connected) {
        ui.SetStatus(kTextNotConnected, StatusColour::Red);
    } else {
        outcome = Discovered::Connected;
        ui.SetStatus(kTextConnected, StatusColour::Navy);
        DecideCapabilities(link);
        if (!link.TableCapable && !link.ParamCapable) {
            EndLink(link, port);
            outcome = Discovered::NotSupported;
            ui.SetStatus(kTextNotSupported, StatusColour::Red);
        }
        if (link.TableCapable && link.ProbeNo == 2) {
            // Table loads speak the point-to-point protocol only.
            EndLink(link, port);
            outcome = Discovered::NeedsPointToPoint;
            ui.SetStatus(kTextNeedPointToPoint, StatusColour::Red);
        }
    }
    ui.Repaint();
    if (link.Connected) ui.SetLoadEnabled(true);
    return outcome;
}

}  // namespace varnok
