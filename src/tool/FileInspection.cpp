/*
 * Judges a load file by its bytes and reports the verdict. The byte count alone picks the table or
 * the parameter layout; the matching inspector then compares the stored check codes with freshly
 * computed ones and gathers facts and faults in a FileInspection. InspectionText and
 * InspectionJson render that record later and share the helpers that say which instruments take
 * the file. Faults are put into words during inspection, in the language current at that moment,
 * so the language has to be chosen before a file is inspected, not just before it is reported.
 * Nothing here sets readError; both reports return early when it is present.
 */
#include "tool/FileInspection.h"

#include <cstdio>

#include "device/Crc.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/Format.h"
#include "tool/Language.h"
#include "tool/Outcomes.h"

namespace varnok::tool {

namespace {

// Leading zeros are kept, so 0x1A prints as 001A and stored and computed codes line up.
std::string Hex4(std::uint16_t v) { return Format("%04X", static_cast<unsigned>(v)); }

// The lowest instrument version that takes parameter files, by type.
int LowestParamVersion(std::uint8_t type) {
    // The result for other types is -1, which ParamTakers would print as it stands. A type newly
    // returned by ExpectedTypeForDeviceCode therefore needs a case here too.
    switch (type) {
        case 0:
        case 16:
            return 102;
        case 5:
            return 35;
        case 6:
            return 21;
        default:
            return -1;
    }
}

// TableTakers spells out the same five types in both languages, so a change to this list has to be
// made in those texts as well.
bool IsTableType(std::uint8_t type) {
    return type == 1 || type == 2 || type == 7 || type == 8 || type == 9;
}

// Copying into the fixed-size image checks no bounds. InspectBytes calls this only after the size
// has matched kTableFileSize, and any new caller must do the same.
void InspectTable(FileInspection& f, const std::vector<std::uint8_t>& bytes) {
    namespace L = table_layout;
    TableImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    TableFileFacts& t = f.table;
    // Stored low byte first: the bytes 34 12 make 0x1234.
    t.tableCode.stored =
        static_cast<std::uint16_t>(image[L::kTableCodeLow] | (image[L::kTableCodeHigh] << 8));
    t.tableCode.computed = CrcOf(image.data(), L::kTableBlockLen);
    t.paramCode.stored =
        static_cast<std::uint16_t>(image[L::kParamCodeLow] | (image[L::kParamCodeHigh] << 8));
    // This code covers its own block only, so a changed scale byte (241) spoils the table code and
    // leaves this one right, while a changed type byte (244) does the opposite.
    t.paramCode.computed = CrcOf(image.data() + L::kParamBlock, L::kParamBlockLen);
    t.type = image[L::kType];
    t.scale = image[L::kScale];
    for (int i = 0; i < 4; ++i) t.serialBytes[i] = image[L::kSerial + i];
    // The second argument is the type of the instrument doing the reading, and 1 stands for every
    // type but 8. Both readings are kept, whatever type the file names, because the report shows
    // them side by side.
    t.serialForType8 = TableFileSerial(image, 8);
    t.serialForOthers = TableFileSerial(image, 1);
    // One byte decides both this and the state flag, so the two fields are equal. They stay
    // separate because the reports use them for different statements.
    t.serialIsDecimal = t.serialBytes[3] != 0;
    t.stateFlag = t.serialBytes[3] != 0;
    // Only the top bit counts: a third serial byte of 85 hex gives true, 7F gives false.
    t.notTied = (t.serialBytes[2] & 0x80) != 0;
    // Each code is judged by itself and a wrong one does not end the inspection, so a file can
    // list both faults and still have its facts reported.
    if (!t.tableCode.Right()) {
        f.faults.push_back(
            Tr("the table block's check code is wrong", "неверный контрольный код блока таблицы"));
    }
    if (!t.paramCode.Right()) {
        f.faults.push_back(Tr("the parameter block's check code is wrong",
                              "неверный контрольный код блока параметров"));
    }
}

// Like InspectTable, this relies on InspectBytes having matched the size first, as the copy into
// the image checks no bounds.
void InspectParam(FileInspection& f, const std::vector<std::uint8_t>& bytes) {
    namespace L = param_layout;
    ParamImage image{};
    std::copy(bytes.begin(), bytes.end(), image.begin());
    ParamFileFacts& p = f.param;
    // The bytes of code A stand apart, with code B between them. If bytes 47 to 50 are 12 78 56 34
    // hex, code A is 0x1234 (high from 47, low from 50) and code B is 0x5678 (high from 49, low
    // from 48).
    p.codeA.stored = static_cast<std::uint16_t>(image[L::kCodeALow] | (image[L::kCodeAHigh] << 8));
    p.codeA.computed = ParamCodeA(image);
    p.codeB.stored = static_cast<std::uint16_t>(image[L::kCodeBLow] | (image[L::kCodeBHigh] << 8));
    p.codeB.computed = ParamCodeB(image);
    p.deviceCode = image[L::kDeviceCode];
    p.expectedType = ExpectedTypeForDeviceCode(p.deviceCode);
    // Only the low four bits of each byte are kept, so 0x37 (the character 7) and 0x07 both show
    // as 7.
    for (int i = 0; i < 5; ++i) p.serialDigits[i] = image[L::kSerialDigits + i] & 0x0F;
    p.serial = ParamFileSerial(image);
    p.serialSwitch = image[L::kSerialSwitch];
    p.interfaceByte = image[L::kInterface];
    if (!p.codeA.Right()) {
        f.faults.push_back(Tr("check code A is wrong", "неверный контрольный код A"));
    }
    if (!p.codeB.Right()) {
        f.faults.push_back(Tr("check code B is wrong", "неверный контрольный код B"));
    }
    // An unknown device code is a fault even when both check codes are right, since no instrument
    // would take the file.
    if (p.expectedType == 255) {
        f.faults.push_back(Format(Tr("device code %u means no instrument type",
                                     "код прибора %u не означает ни одного типа прибора"),
                                  static_cast<unsigned>(p.deviceCode)));
    }
}

// The label comes in already translated. The strings from Hex4 are temporaries that live until the
// whole return expression is done, so their c_str() pointers stay valid while Format runs.
std::string CodeLine(const char* what, const StoredCode& code) {
    return Format(Tr("  %s: stored %s, computed %s - %s\n", "  %s: записан %s, вычислен %s - %s\n"),
                  what, Hex4(code.stored).c_str(), Hex4(code.computed).c_str(),
                  code.Right() ? Tr("right", "верен") : Tr("WRONG", "НЕВЕРЕН"));
}

const char* YesNo(bool yes) { return yes ? Tr("yes", "да") : Tr("no", "нет"); }

// The untied case is settled first because it makes the type and serial clauses below meaningless.
std::string TableTakers(const TableFileFacts& t) {
    if (t.notTied) {
        return Tr(
            "any table instrument (types 1, 2, 7, 8, 9): type and serial number are not "
            "compared",
            "любой прибор для таблиц (типы 1, 2, 7, 8, 9): тип и серийный номер не "
            "сравниваются");
    }
    std::string text;
    // A type outside the five is no fault. It only drops this clause, so a file of type 3 is said
    // to fit just the instruments that report no serial number.
    if (IsTableType(t.type)) {
        // The number shown is the one an instrument of the file's own type compares: the two-byte
        // reading for type 8, the other reading for types 1, 2, 7 and 9.
        text = Format(Tr("a type-%u instrument with serial number %u; ",
                         "прибор типа %u с серийным номером %u; "),
                      static_cast<unsigned>(t.type),
                      static_cast<unsigned>(t.type == 8 ? t.serialForType8 : t.serialForOthers));
    }
    text += Tr("any table instrument that reports no serial number",
               "любой прибор для таблиц, не сообщающий серийного номера");
    // The remark attaches to the clause just added, about instruments without a serial number, so
    // it has to follow it directly.
    if (t.type == 1) {
        text += Tr(" (a type-7, -8 or -9 one rewrites the file to its own type)",
                   " (прибор типа 7, 8 или 9 перепишет файл под свой тип)");
    }
    return text;
}

// The switch-off value is handled before the protocol tests because its question comes up on every
// instrument and needs no protocol named.
std::string InterfaceWords(std::uint8_t b) {
    if (b == param_layout::kInterfaceOff) {
        return Tr("2: switches the instrument's interface off (asked on every instrument)",
                  "2: выключает интерфейс прибора (вопрос на любом приборе)");
    }
    // The point-to-point answer is looked at first below. If both tests were true, only the
    // point-to-point wording would appear.
    const bool asksPointToPoint = ParamChangesInterface(b, 2);
    const bool asksNetwork = ParamChangesInterface(b, 4);
    const char* when = asksPointToPoint ? Tr("asked on an instrument found by the point-to-point "
                                             "probe",
                                             "вопрос на приборе с протоколом \"точка-точка\"")
                       : asksNetwork
                           ? Tr("asked on an instrument found by the network probe",
                                "вопрос на приборе с сетевым протоколом")
                           : Tr("asked on neither protocol", "без вопроса на любом протоколе");
    return Format(Tr("%u: chooses interface type %u (%s)", "%u: выбирает тип интерфейса %u (%s)"),
                  static_cast<unsigned>(b), static_cast<unsigned>(b), when);
}

// Type 255 has to leave here, before LowestParamVersion is asked, because that function has no
// version for it. For type 16 with the switch at zero and serial 1234 the result reads "a type-16
// instrument of version 102 or later with serial number 1234, or one that reports none".
std::string ParamTakers(const ParamFileFacts& p) {
    if (p.expectedType == 255) return Tr("no instrument", "ни один прибор");
    std::string text =
        Format(Tr("a type-%u instrument of version %d or later", "прибор типа %u версии %d и выше"),
               static_cast<unsigned>(p.expectedType), LowestParamVersion(p.expectedType));
    if (p.serialSwitch != 0) {
        text += Tr(", whatever its serial number", ", с любым серийным номером");
    } else {
        text += Format(Tr(" with serial number %u, or one that reports none",
                          " с серийным номером %u или не сообщающий номера"),
                       static_cast<unsigned>(p.serial));
    }
    return text;
}

}  // namespace

// Content plays no part in choosing the kind: any 276 bytes are taken as a table file, and a
// foreign file of that length shows up through its check codes instead of as a wrong size.
FileInspection InspectBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    FileInspection f;
    f.name = name;
    f.size = static_cast<std::int64_t>(bytes.size());
    if (f.size == kTableFileSize) {
        f.kind = FileKind::Table;
        InspectTable(f, bytes);
    } else if (f.size == kParamFileSize) {
        f.kind = FileKind::Parameter;
        InspectParam(f, bytes);
    } else {
        return InspectSizeAlone(name, f.size);
    }
    return f;
}

// The size is taken at its word: even 276 or 50 passed here would be reported as WrongSize, so the
// caller has to rule out both load file sizes first.
FileInspection InspectSizeAlone(const std::string& name, std::int64_t size) {
    FileInspection f;
    f.name = name;
    f.size = size;
    f.kind = FileKind::WrongSize;
    // The two sizes are written out in both texts and do not follow kTableFileSize and
    // kParamFileSize. The cast makes the argument match %lld on systems where std::int64_t is a
    // long.
    f.faults.push_back(Format(Tr("%lld bytes: neither a table file (276 bytes) nor a "
                                 "parameter file (50 bytes)",
                                 "%lld байт: ни файл таблицы (276 байт), ни файл "
                                 "параметров (50 байт)"),
                              static_cast<long long>(size)));
    return f;
}

std::string InspectionText(const FileInspection& f) {
    std::string out = f.name + ": ";
    // This has to come before everything else. A file that could not be read has an empty fault
    // list, so Sound() is true for it and the last line would call it sound.
    if (f.readError) {
        return out + Tr("cannot be read: ", "не читается: ") + FileErrorText(*f.readError) + "\n";
    }
    if (f.kind == FileKind::Table) {
        const TableFileFacts& t = f.table;
        out += Tr("table file (276 bytes)\n", "файл таблицы (276 байт)\n");
        out += CodeLine(
            Tr("table block check code (bytes 242-243)", "контрольный код таблицы (байты 242-243)"),
            t.tableCode);
        out += CodeLine(Tr("parameter block check code (bytes 275-276)",
                           "контрольный код параметров (байты 275-276)"),
                        t.paramCode);
        out += Format(Tr("  type (byte 244): %u\n", "  тип (байт 244): %u\n"),
                      static_cast<unsigned>(t.type));
        out += Format(Tr("  serial bytes (254-257): %02X %02X %02X %02X\n",
                         "  байты серийного номера (254-257): %02X %02X %02X %02X\n"),
                      t.serialBytes[0], t.serialBytes[1], t.serialBytes[2], t.serialBytes[3]);
        // The words in brackets describe only the second number, the one for the other types. The
        // type-8 reading is two bytes in either case.
        out += Format(Tr("  serial number: %u for a type-8 instrument (two bytes), %u for the "
                         "other types (%s)\n",
                         "  серийный номер: %u для прибора типа 8 (два байта), %u для прочих "
                         "типов (%s)\n"),
                      static_cast<unsigned>(t.serialForType8),
                      static_cast<unsigned>(t.serialForOthers),
                      t.serialIsDecimal ? Tr("four decimal digits", "четыре десятичные цифры")
                                        : Tr("two bytes", "два байта"));
        out += Format(Tr("  scale (byte 241): %u\n", "  масштаб (байт 241): %u\n"),
                      static_cast<unsigned>(t.scale));
        out += Format(Tr("  state flag (byte 257 not zero): %s\n",
                         "  флаг состояния (байт 257 не ноль): %s\n"),
                      YesNo(t.stateFlag));
        out += Format(Tr("  not tied to an instrument (byte 256, bit 7): %s\n",
                         "  не привязан к прибору (байт 256, бит 7): %s\n"),
                      YesNo(t.notTied));
        out += Tr("  taken by: ", "  примет: ") + TableTakers(t) + "\n";
    } else if (f.kind == FileKind::Parameter) {
        const ParamFileFacts& p = f.param;
        out += Tr("parameter file (50 bytes)\n", "файл параметров (50 байт)\n");
        out += CodeLine(Tr("check code A (bytes 47, 50)", "контрольный код A (байты 47, 50)"),
                        p.codeA);
        out +=
            CodeLine(Tr("check code B (bytes 48-49)", "контрольный код B (байты 48-49)"), p.codeB);
        // 255 is a marker and not a type, so it must not reach the line that prints a type number.
        if (p.expectedType == 255) {
            out += Format(Tr("  device code (byte 22): %u, no instrument type\n",
                             "  код прибора (байт 22): %u, нет такого типа прибора\n"),
                          static_cast<unsigned>(p.deviceCode));
        } else {
            out +=
                Format(Tr("  device code (byte 22): %u, type %u\n",
                          "  код прибора (байт 22): %u, тип %u\n"),
                       static_cast<unsigned>(p.deviceCode), static_cast<unsigned>(p.expectedType));
        }
        // Digits and number can differ because the number is kept modulo 65536: the digits 70000
        // give serial number 4464.
        out += Format(Tr("  serial digits (bytes 16-20): %u%u%u%u%u, serial number %u\n",
                         "  цифры серийного номера (байты 16-20): %u%u%u%u%u, серийный номер "
                         "%u\n"),
                      p.serialDigits[0], p.serialDigits[1], p.serialDigits[2], p.serialDigits[3],
                      p.serialDigits[4], static_cast<unsigned>(p.serial));
        out += Format(
            Tr("  serial switch (byte 21): %u, %s\n", "  переключатель номера (байт 21): %u, %s\n"),
            static_cast<unsigned>(p.serialSwitch),
            p.serialSwitch != 0
                ? Tr("not tied to a serial number", "не привязан к серийному номеру")
                : Tr("tied to the serial number", "привязан к серийному номеру"));
        out += Tr("  interface (byte 7): ", "  интерфейс (байт 7): ") +
               InterfaceWords(p.interfaceByte) + "\n";
        out += Tr("  taken by: ", "  примет: ") + ParamTakers(p) + "\n";
    } else {
        // Only the size is given here; the reason follows from the fault list below.
        out += Format(Tr("%lld bytes\n", "%lld байт\n"), static_cast<long long>(f.size));
    }
    for (const std::string& fault : f.faults) {
        out += Tr("  FAULT: ", "  ОШИБКА: ") + fault + "\n";
    }
    // The verdict comes from the same list that was just printed, so a report with a FAULT line
    // cannot end as sound.
    out += f.Sound() ? Tr("  sound\n", "  исправен\n") : Tr("  NOT SOUND\n", "  НЕИСПРАВЕН\n");
    return out;
}

namespace {

// The codes go out as numbers, not as the hex text of the report: 0x1234 becomes 4660.
Json CodeJson(const StoredCode& c) {
    return {{"stored", c.stored}, {"computed", c.computed}, {"right", c.Right()}};
}

}  // namespace

// Keys, kind and error_kind do not pass through Tr, while taken_by, interface_words and faults
// hold text in the current language. Scripts should decide by the former.
Json InspectionJson(const FileInspection& f) {
    Json out = Json::object();
    PutName(out, "file", f.name);
    // For an unread file sound is set by hand, because f.Sound() would be true with no faults
    // recorded. The object ends here, without size, kind or faults, so readers must not expect
    // those keys.
    if (f.readError) {
        out["sound"] = false;
        out["error"] = FileErrorText(*f.readError);
        out["error_kind"] = FileErrorKey(f.readError->kind());
        return out;
    }
    out["size"] = f.size;
    if (f.kind == FileKind::Table) {
        const TableFileFacts& t = f.table;
        out["kind"] = "table";
        out["table_code"] = CodeJson(t.tableCode);
        out["parameter_code"] = CodeJson(t.paramCode);
        out["type"] = t.type;
        out["scale"] = t.scale;
        out["serial_type8"] = t.serialForType8;
        out["serial_other_types"] = t.serialForOthers;
        out["state_flag"] = t.stateFlag;
        out["not_tied"] = t.notTied;
        out["taken_by"] = TableTakers(t);
    } else if (f.kind == FileKind::Parameter) {
        const ParamFileFacts& p = f.param;
        out["kind"] = "parameter";
        out["code_a"] = CodeJson(p.codeA);
        out["code_b"] = CodeJson(p.codeB);
        out["device_code"] = p.deviceCode;
        // The marker 255 becomes null so that a script cannot take it for a real type.
        out["type"] = p.expectedType == 255 ? Json(nullptr) : Json(p.expectedType);
        out["serial"] = p.serial;
        out["serial_switch"] = p.serialSwitch;
        out["interface"] = p.interfaceByte;
        out["interface_words"] = InterfaceWords(p.interfaceByte);
        out["taken_by"] = ParamTakers(p);
    } else {
        // A file of the wrong size has no facts to give, but size, faults and sound are still
        // present.
        out["kind"] = "unknown";
    }
    out["faults"] = f.faults;
    out["sound"] = f.Sound();
    return out;
}

}  // namespace varnok::tool
