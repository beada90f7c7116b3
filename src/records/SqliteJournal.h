#pragma once
#include <memory>
#include <string>

#include "tool/records/RecordStores.h"

namespace varnok::records {

// The journal of records on this PC: an SQLite database in WAL mode with
// synchronous=FULL, so that a committed record survives a power cut. Opens
// the database at path (a new file is made a journal), or returns null with
// the reason in error: a folder that cannot be written, a file that is not
// a database or not a journal, a damaged one. It is checked that a record
// can be written before this returns. Nothing is ever repaired or
// overwritten.
std::unique_ptr<tool::RecordJournal> OpenSqliteJournal(const std::string& path, std::string& error);

}  // namespace varnok::records
