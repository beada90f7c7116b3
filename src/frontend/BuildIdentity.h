#pragma once

// Which source a program was built from: the commit (12 hexadecimal digits,
// "-modified" when the checkout had changes, "unknown" outside git) and the
// build date (UTC, YYYY-MM-DD: SOURCE_DATE_EPOCH, else the commit's time).
// Made at build time (cmake/BuildIdentity.cmake); two builds of one commit
// carry the same.
namespace varnok {

const char* BuildCommit();
const char* BuildDate();

}  // namespace varnok
