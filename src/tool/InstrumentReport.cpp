/*
 * Turns the results of probing ports into text and JSON. DescribeInstrument decodes the reply of a
 * successful attempt into InstrumentFacts, which InstrumentText and InstrumentJson then render.
 * For single attempts, DetailOf asks the port layer about a refused open and AttemptJson takes the
 * answer along. The layer answers for the last open of a port, so DetailOf has to be called before
 * that port is opened again.
 */
#include "tool/InstrumentReport.h"

#include <algorithm>
#include <cstdio>

#include "device/Discovery.h"
#include "device/PortNumbers.h"
#include "loading/TableFile.h"
#include "tool/Format.h"
#include "tool/HolderReport.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"
#include "tool/PortWords.h"

namespace varnok::tool {

// The attempt must carry a complete reply. The serial bytes are found by counting back six places
// from its end, so a shorter reply would put the index outside it.
InstrumentFacts DescribeInstrument(const PortAttempt& found) {
    InstrumentFacts f;
    f.portNo = found.portNo;
    f.probeNo = found.probeNo;
    DeviceLink& link = f.link;
    // The length recorded is that of the whole reply, narrowed to eight bits, while at most 11
    // bytes are copied into the buffer.
    link.RxLen = static_cast<std::uint8_t>(found.reply.size());
    std::copy_n(found.reply.begin(), std::min<std::size_t>(found.reply.size(), 11),
                link.RxBuf.begin());
    // The order matters: the reply has to be in the link before it is decoded, and decoded before
    // the capabilities are decided. Everything below reads the fields these two calls leave in the
    // link.
    DecodeIdentification(link);
    DecideCapabilities(link);
    const std::size_t n = found.reply.size();
    // In an 11-byte reply these are the bytes at indexes 5 to 8, with two more bytes after them.
    for (int i = 0; i < 4; ++i) f.serialBytes[i] = found.reply[n - 6 + static_cast<std::size_t>(i)];
    const std::uint8_t* s = f.serialBytes;
    const bool allZero = s[0] == 0 && s[1] == 0 && s[2] == 0 && s[3] == 0;
    const bool allFf = s[0] == 0xFF && s[1] == 0xFF && s[2] == 0xFF && s[3] == 0xFF;
    // This test goes first. All-zero bytes would also pass the s[2] == 0 test below and be shown
    // as a two-byte number, and an unknown serial would be explained as the 6217 of a type-0
    // instrument.
    if (allZero || allFf) {
        f.serialReading = Tr("none reported (the serial bytes are all 00 or all FF)",
                             "не сообщается (байты номера все 00 или все FF)");
    } else if (!link.SerialKnown) {
        f.serialReading = Tr("6217, which a type-0 instrument reports for none",
                             "6217 - у прибора типа 0 это означает «нет номера»");
    } else if (s[2] == 0 || link.DevType == 8) {
        // Read low byte first, the bytes 39 30 00 00 hex stand for 12345. The third byte decides
        // the reading here, whereas the report on a table file goes by the fourth.
        f.serialReading =
            Format(Tr("%u (two bytes, low byte first)", "%u (два байта, младший первым)"),
                   static_cast<unsigned>(link.DevSerial));
    } else {
        f.serialReading = Format(Tr("%u (four decimal digits)", "%u (четыре десятичные цифры)"),
                                 static_cast<unsigned>(link.DevSerial));
    }
    if (link.TableCapable) {
        // Table capability is asked first, so an instrument with both flags set would be described
        // by its table files alone.
        f.loads = IsFullImageInstrument(link.DevType, link.DevVersion)
                      ? Tr("table files (276 bytes, sent whole)",
                           "файлы таблиц (276 байт, передаются целиком)")
                      : Tr("table files (276 bytes, sent as a 260-byte shortened image)",
                           "файлы таблиц (276 байт, передаются сокращённо, 260 байт)");
    } else if (link.ParamCapable) {
        f.loads = Tr("parameter files (50 bytes)", "файлы параметров (50 байт)");
    } else {
        f.loads = Tr("nothing (no table or parameter type at this version)",
                     "ничего (ни таблиц, ни параметров при этом типе и версии)");
    }
    // An empty turnedAway means that the window accepts the instrument, and both reports rely on
    // that. Finding it by probe 2 turns away only table instruments; one that takes parameter
    // files is accepted on either protocol.
    if (!link.TableCapable && !link.ParamCapable) {
        f.turnedAway = kTextNotSupported;
    } else if (link.TableCapable && f.probeNo == 2) {
        f.turnedAway = kTextNeedPointToPoint;
    }
    return f;
}

// These are fixed words for scripts and are not translated. A new outcome needs a case here and in
// AttemptText, where a missing one would leave the text after the colon empty.
const char* OutcomeKey(PortOutcome outcome) {
    switch (outcome) {
        case PortOutcome::Missing:
            return "missing";
        case PortOutcome::HeldByOther:
            return "held";
        case PortOutcome::AccessDenied:
            return "access_denied";
        case PortOutcome::NotUsable:
            return "not_usable";
        case PortOutcome::SendFailed:
            return "send_failed";
        case PortOutcome::Silent:
            return "silent";
        case PortOutcome::ShortReply:
            return "short_reply";
        case PortOutcome::WrongCode:
            return "wrong_check_code";
        case PortOutcome::Found:
            return "found";
    }
    return "unknown";
}

std::string AttemptText(const PortAttempt& a, const std::string& deviceName) {
    std::string what;
    switch (a.outcome) {
        case PortOutcome::Missing:
            what = Tr("missing", "нет устройства");
            break;
        case PortOutcome::HeldByOther:
            what = Tr("held by another program (see varnok ports)",
                      "занят другой программой (см. varnok ports)");
            break;
        case PortOutcome::AccessDenied:
            what = Tr("access denied: this user may not open it (see varnok ports)",
                      "нет доступа: этому пользователю порт не открыть (см. varnok ports)");
            break;
        case PortOutcome::NotUsable:
            what = Format(Tr("not a usable serial line (result %u)",
                             "непригоден как последовательный порт (код %u)"),
                          static_cast<unsigned>(a.openResult));
            break;
        case PortOutcome::SendFailed:
            what = Tr("the first byte could not be sent", "не удалось передать первый байт");
            break;
        case PortOutcome::Silent:
            what = Tr("silent", "нет ответа");
            break;
        case PortOutcome::ShortReply:
            what = Format(Tr("reply broke off after %zu bytes", "ответ оборвался после %zu байт"),
                          a.reply.size());
            break;
        case PortOutcome::WrongCode:
            what = Tr("wrong check code", "неверный контрольный код");
            break;
        case PortOutcome::Found:
            what = Tr("found", "найден прибор");
            break;
    }
    return Format(Tr("%s, probe %d: %s", "%s, запрос %d: %s"),
                  PortWords(a.portNo, deviceName).c_str(), a.probeNo, what.c_str());
}

// The two questions are independent. The holder is asked for only when another program has the
// port, the reason whenever the open gave anything but Ok, so one attempt can carry both. An
// attempt that opened the port and met silence carries neither.
AttemptDetail DetailOf(const PortAttempt& a, PortLayer& layer) {
    AttemptDetail d;
    if (a.outcome == PortOutcome::HeldByOther) d.holder = layer.HolderOf(a.portNo);
    if (a.openResult != port_result::Ok) d.whyNotOpened = layer.WhyNotOpened(a.portNo);
    return d;
}

Json AttemptJson(const PortAttempt& a, const std::string& deviceName, const AttemptDetail& detail) {
    Json attempt = {{"port", PortNumberJson(a.portNo)}};
    PutName(attempt, "device", deviceName);
    attempt["probe"] = a.probeNo;
    attempt["outcome"] = OutcomeKey(a.outcome);
    // The keys holder and error are left out when there is nothing to tell, not set to null.
    if (detail.holder) attempt["holder"] = HolderJson(*detail.holder);
    if (!detail.whyNotOpened.empty()) attempt["error"] = TextValue(detail.whyNotOpened);
    return attempt;
}

std::string InstrumentText(const InstrumentFacts& f, const std::string& deviceName) {
    const DeviceLink& l = f.link;
    // Only the window's own numbers are shown. A port given by name has a number chosen by the
    // command, such as 17, which would mean nothing to the reader, so its name stands alone.
    std::string out =
        IsScannedPortNo(f.portNo)
            ? Format(Tr("Instrument on port %d (%s):\n", "Прибор на порту %d (%s):\n"), f.portNo,
                     deviceName.c_str())
            : Format(Tr("Instrument on port %s:\n", "Прибор на порту %s:\n"), deviceName.c_str());
    out += Format(Tr("  type %u, version %u\n", "  тип %u, версия %u\n"),
                  static_cast<unsigned>(l.DevType), static_cast<unsigned>(l.DevVersion));
    out += Format(Tr("  serial number: %s; bytes %02X %02X %02X %02X\n",
                     "  серийный номер: %s; байты %02X %02X %02X %02X\n"),
                  f.serialReading.c_str(), f.serialBytes[0], f.serialBytes[1], f.serialBytes[2],
                  f.serialBytes[3]);
    // Any probe number but 1 counts as the network protocol, here and in InstrumentJson.
    out += Format(Tr("  protocol: %s\n", "  протокол: %s\n"),
                  f.probeNo == 1
                      ? Tr("point-to-point (probe 1)", "\"точка-точка\" (запрос 1)")
                      : Tr("network, Modbus RTU (probe 2)", "сетевой, Modbus RTU (запрос 2)"));
    out += Tr("  can load: ", "  может загрузить: ") + f.loads + "\n";
    if (f.turnedAway.empty()) {
        out += Tr("  the window accepts it\n", "  программа с окном примет его\n");
    } else {
        out += Tr("  the window turns it away: ", "  программа с окном откажет: ") +
               StatusWithMeaning(f.turnedAway) + "\n";
    }
    return out;
}

Json InstrumentJson(const InstrumentFacts& f, const std::string& deviceName) {
    const DeviceLink& l = f.link;
    Json out = {{"port", PortNumberJson(f.portNo)}};
    PutName(out, "device", deviceName);
    out["type"] = l.DevType;
    out["version"] = l.DevVersion;
    // An unknown serial is null even where the link holds a number, as with the 6217 of a type-0
    // instrument. The raw bytes and the reading in words are given in every case.
    out["serial"] = l.SerialKnown ? Json(l.DevSerial) : Json(nullptr);
    out["serial_bytes"] = {f.serialBytes[0], f.serialBytes[1], f.serialBytes[2], f.serialBytes[3]};
    out["serial_reading"] = f.serialReading;
    out["protocol"] = f.probeNo == 1 ? "point-to-point" : "network";
    out["table_capable"] = l.TableCapable;
    out["parameter_capable"] = l.ParamCapable;
    // This is the bare status text, without the meaning that InstrumentText adds; null means the
    // window accepts the instrument.
    out["turned_away"] = f.turnedAway.empty() ? Json(nullptr) : Json(f.turnedAway);
    return out;
}

}  // namespace varnok::tool
