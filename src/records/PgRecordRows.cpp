/*
 * Turns a load record into the bound values of an INSERT and a fetched row back into a record.
 * Both directions go by position alone: the column list, the value list and the sequence of reads
 * have to agree. Reading collects faults as it goes and judges the row once at the end, so a bad
 * row yields an error and never a half-filled record.
 */
#include "records/PgRecordRows.h"

#include <charconv>
#include <cstdint>

namespace varnok::records {

// A column added or moved here has to move in PgRecordValues and PgRecordFromRow too, and
// kPgRecordColumnCount has to match. Two text columns swapped in just one place would raise no
// error.
const char* const kPgRecordColumns =
    "id, batch, station, operator, started, ended, port, device, type, version, serial, file, "
    "kind, file_sha256, sent_sha256, outcome, exit_status, status, declined_question, "
    "program_version, previous, hash, seq";

namespace {

// An absent number becomes SQL NULL, not 0, so the two stay apart when the row is read back.
PgValue PgIntValue(const std::optional<int>& value) {
    return value ? PgValue(std::to_string(*value)) : std::nullopt;
}

bool PgHasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Reads one row's columns in order.
class PgRowReader {
public:
    // Keeps only the pointer, so the result has to outlive the reader.
    PgRowReader(const PGresult* result, int row) : result_(result), row_(row) {}

    std::optional<std::string> Text() {
        // The column advances before the NULL test, so a NULL uses up its place and later reads
        // stay aligned.
        const int column = column_++;
        if (PQgetisnull(result_, row_, column)) return std::nullopt;
        return std::string(PQgetvalue(result_, row_, column),
                           static_cast<std::size_t>(PQgetlength(result_, row_, column)));
    }
    // A NULL sets the fault and yields "", which lets the caller read on and ask Fault() once
    // after the last column.
    std::string RequiredText() {
        std::optional<std::string> text = Text();
        if (!text) fault_ = true;
        return text.value_or("");
    }
    template <typename Number>
    std::optional<Number> Integer() {
        const std::optional<std::string> text = Text();
        if (!text) return std::nullopt;
        Number value{};
        const char* end = text->data() + text->size();
        const auto [stop, ec] = std::from_chars(text->data(), end, value);
        // The number must fill the whole text: "12x" stops at the x and is a fault, as is a value
        // too large for Number. A NULL returned earlier and is no fault.
        if (ec != std::errc() || stop != end) fault_ = true;
        return value;
    }
    bool Fault() const { return fault_; }

private:
    const PGresult* result_;
    int row_;
    int column_ = 0;
    bool fault_ = false;
};

}  // namespace

// The order is that of kPgRecordColumns, the first value being $1 of the INSERT. Empty optionals
// travel as SQL NULL.
std::vector<PgValue> PgRecordValues(const tool::LoadRecord& r) {
    return {r.id,
            r.batch,
            r.station,
            r.operatorName,
            r.started,
            r.ended,
            PgIntValue(r.port),
            r.device,
            PgIntValue(r.type),
            PgIntValue(r.version),
            PgIntValue(r.serial),
            r.file,
            r.kind,
            r.fileSha256,
            r.sentSha256,
            std::string(tool::RecordOutcomeName(r.outcome)),
            PgIntValue(r.exitStatus),
            r.status,
            r.declinedQuestion,
            r.programVersion,
            r.previous,
            r.hash,
            std::to_string(r.chainSeq)};
}

std::string PgUnpushable(const tool::LoadRecord& record) {
    const std::string which = "the record " + record.id;
    if (record.outcome == tool::RecordOutcome::Unfinished) {
        return which + " is unfinished: only finished records go to the server";
    }
    if (!record.hash) return which + " has no hash: only finished records go to the server";
    if (record.chainSeq < 1) return which + " has no place in its station's chain";
    for (const PgValue& value : PgRecordValues(record)) {
        // RunPg passes values as C strings without lengths, so a text "ab", NUL, "cd" would arrive
        // as "ab" and no longer match the record's hash.
        if (value && PgHasNul(*value)) {
            return which + " holds a NUL character, which the server cannot store";
        }
    }
    return "";
}

std::optional<tool::LoadRecord> PgRecordFromRow(const PGresult* result, int row,
                                                std::string& error) {
    // Checked before any read, since the positions below mean nothing with another number of
    // columns.
    if (PQnfields(result) != kPgRecordColumnCount) {
        error = "the server answered with " + std::to_string(PQnfields(result)) +
                " columns for a record, not " + std::to_string(kPgRecordColumnCount);
        return std::nullopt;
    }
    PgRowReader in(result, row);
    tool::LoadRecord r;
    // Each call takes the next column, so these lines cannot be reordered on their own.
    r.id = in.RequiredText();
    r.batch = in.Text();
    r.station = in.RequiredText();
    r.operatorName = in.RequiredText();
    r.started = in.RequiredText();
    r.ended = in.Text();
    r.port = in.Integer<int>();
    r.device = in.Text();
    r.type = in.Integer<int>();
    r.version = in.Integer<int>();
    r.serial = in.Integer<int>();
    r.file = in.Text();
    r.kind = in.Text();
    r.fileSha256 = in.Text();
    r.sentSha256 = in.Text();
    // Kept as text until its name is looked up below; an unknown name rejects the row just as a
    // fault does.
    const std::string outcome = in.RequiredText();
    r.exitStatus = in.Integer<int>();
    r.status = in.RequiredText();
    r.declinedQuestion = in.Text();
    r.programVersion = in.RequiredText();
    r.previous = in.Text();
    r.hash = in.Text();
    // A NULL seq reads as 0, a place that PgUnpushable lets no pushed record have.
    r.chainSeq = in.Integer<std::int64_t>().value_or(0);
    const std::optional<tool::RecordOutcome> known = tool::RecordOutcomeFromName(outcome);
    if (in.Fault() || !known) {
        error = "the server holds a row that is no valid record (id " + r.id + ")";
        return std::nullopt;
    }
    r.outcome = *known;
    return r;
}

}  // namespace varnok::records
