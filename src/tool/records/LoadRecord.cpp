/*
 * Gives load records their written forms and makes the times and identifiers they carry. One
 * function lays out the fields, and the hashed text, the JSON and the CSV lines are all built on
 * it. A change to that layout therefore changes the hashes computed for records already kept,
 * which would then no longer match.
 */
#include "tool/records/LoadRecord.h"

#include <array>
#include <chrono>
#include <ctime>
#include <random>

#include "tool/Format.h"
#include "tool/Sha256.h"

namespace varnok::tool {

namespace {

constexpr std::array kOutcomeNames{
    std::pair{RecordOutcome::Loaded, "loaded"},
    std::pair{RecordOutcome::Declined, "declined"},
    std::pair{RecordOutcome::Refused, "refused"},
    std::pair{RecordOutcome::Failed, "failed"},
    std::pair{RecordOutcome::Interrupted, "interrupted"},
    std::pair{RecordOutcome::Skipped, "skipped"},
    std::pair{RecordOutcome::Unfinished, "unfinished"},
};

// The CSV header comes from this list but the cells come from FieldsWithoutHash plus the hash, so
// names and order must agree in both places.
constexpr const char* kFieldNames[] = {
    "id",
    "batch",
    "station",
    "operator",
    "started",
    "ended",
    "port",
    "device",
    "type",
    "version",
    "serial",
    "file",
    "kind",
    "file_sha256",
    "sent_sha256",
    "outcome",
    "exit_status",
    "status",
    "declined_question",
    "program_version",
    "previous",
    "hash",
};

Json TextOrNull(const std::optional<std::string>& text) {
    return text ? Json(*text) : Json(nullptr);
}

Json NumberOrNull(const std::optional<int>& value) { return value ? Json(*value) : Json(nullptr); }

// Every field but hash, in order.
Json FieldsWithoutHash(const LoadRecord& r) {
    Json out = Json::object();
    out["id"] = r.id;
    // A missing value is written as null, not left out, so the hash covers its absence too.
    out["batch"] = TextOrNull(r.batch);
    out["station"] = r.station;
    out["operator"] = r.operatorName;
    out["started"] = r.started;
    out["ended"] = TextOrNull(r.ended);
    out["port"] = NumberOrNull(r.port);
    out["device"] = TextOrNull(r.device);
    out["type"] = NumberOrNull(r.type);
    out["version"] = NumberOrNull(r.version);
    out["serial"] = NumberOrNull(r.serial);
    out["file"] = TextOrNull(r.file);
    out["kind"] = TextOrNull(r.kind);
    out["file_sha256"] = TextOrNull(r.fileSha256);
    out["sent_sha256"] = TextOrNull(r.sentSha256);
    out["outcome"] = RecordOutcomeName(r.outcome);
    out["exit_status"] = NumberOrNull(r.exitStatus);
    out["status"] = r.status;
    out["declined_question"] = TextOrNull(r.declinedQuestion);
    out["program_version"] = r.programVersion;
    out["previous"] = TextOrNull(r.previous);
    return out;
}

std::string Dump(const Json& json) {
    // Compact, on one line. Bytes that are not valid UTF-8 are replaced, where the default handler
    // would throw.
    return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A CSV field: quoted, quotes doubled; a text a spreadsheet would take for
// a formula gets a leading apostrophe.
std::string CsvText(const std::string& text) {
    std::string out = "\"";
    // For example, =A1 becomes "'=A1", and 5" pipe becomes "5"" pipe".
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@' ||
                          text[0] == '\t' || text[0] == '\r')) {
        out += '\'';
    }
    for (const char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace

const char* RecordOutcomeName(RecordOutcome outcome) {
    for (const auto& [o, name] : kOutcomeNames) {
        if (o == outcome) return name;
    }
    // Reached by an outcome that has no entry in kOutcomeNames.
    return "unfinished";
}

std::optional<RecordOutcome> RecordOutcomeFromName(const std::string& name) {
    for (const auto& [o, n] : kOutcomeNames) {
        if (name == n) return o;
    }
    return std::nullopt;
}

std::string MakeText(const std::string& text) { return TextValue(text).get<std::string>(); }

std::string CanonicalForm(const LoadRecord& record) { return Dump(FieldsWithoutHash(record)); }

std::string RecordHash(const LoadRecord& record) {
    // The record's own hash is not part of this text, so it can be computed again once stored. The
    // previous hash is, and that ties each record to the one before.
    const std::string form = CanonicalForm(record);
    Sha256 sha;
    sha.Add(reinterpret_cast<const std::uint8_t*>(form.data()), form.size());
    return sha.HexDigest();
}

Json RecordJson(const LoadRecord& record) {
    Json out = FieldsWithoutHash(record);
    out["hash"] = TextOrNull(record.hash);
    return out;
}

const char* const* RecordFieldNames(std::size_t& count) {
    count = std::size(kFieldNames);
    return kFieldNames;
}

std::string RecordCsvHeader() {
    std::string line;
    for (const char* name : kFieldNames) line += (line.empty() ? "" : ",") + std::string(name);
    return line + "\r\n";
}

std::string RecordCsvLine(const LoadRecord& record) {
    const Json fields = RecordJson(record);
    std::string line;
    bool first = true;
    for (const auto& [name, value] : fields.items()) {
        if (!first) line += ',';
        first = false;
        // A null gives an empty cell, while an empty text gives a quoted one, so the two can be
        // told apart.
        if (value.is_null()) continue;
        // Numbers skip CsvText, so a negative one gets no apostrophe.
        if (value.is_number()) {
            line += value.dump();
        } else {
            line += CsvText(value.get<std::string>());
        }
    }
    return line + "\r\n";
}

std::string UtcNowMs() {
    const auto now = std::chrono::system_clock::now();
    // The remainder keeps the part below a second: 1700000000123 gives 123.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm utc{};
#ifdef _WIN32
    // Both variants fill the caller's own tm, where plain gmtime shares one buffer between
    // threads; the argument order differs.
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    return Format("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms));
}

std::string NewUuid() {
    // The system's random source, fresh for each identifier: several
    // processes and threads make them at once.
    std::random_device source;
    std::array<std::uint8_t, 16> b{};
    for (std::size_t i = 0; i < b.size(); i += 4) {
        // Each draw fills four bytes, lowest first: 0x11223344 gives 44 33 22 11.
        const std::uint32_t v = source();
        for (std::size_t k = 0; k < 4; ++k) b[i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string out;
    for (std::size_t i = 0; i < b.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += Format("%02x", static_cast<unsigned>(b[i]));
    }
    return out;
}

}  // namespace varnok::tool
