#pragma once
// A load record as a row of varnok_records and back, field for field, so
// that a record read back hashes as it did when it was written.
#include <optional>
#include <string>
#include <vector>

#include "records/PgQuery.h"
#include "tool/records/LoadRecord.h"

namespace varnok::records {

// The columns of varnok_records in the order of the record's fields, then
// seq (the record's chainSeq); for INSERT and SELECT alike.
extern const char* const kPgRecordColumns;
inline constexpr int kPgRecordColumnCount = 23;

// The record's values in column order.
std::vector<PgValue> PgRecordValues(const tool::LoadRecord& record);

// Why the server cannot take the record ("" when it can): only finished
// records, with their hash and chain position, and texts without NUL
// characters (which PostgreSQL's text cannot hold).
std::string PgUnpushable(const tool::LoadRecord& record);

// The record in row of result (a SELECT of kPgRecordColumns); nullopt,
// error set, for a row that is no record.
std::optional<tool::LoadRecord> PgRecordFromRow(const PGresult* result, int row,
                                                std::string& error);

}  // namespace varnok::records
