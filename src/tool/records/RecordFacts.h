#pragma once
// What a load's record is filled with, from the meter, the file and the
// way the attempt ended: the same for load and for each meter of batch.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "device/DeviceLink.h"
#include "tool/Outcomes.h"
#include "tool/records/LoadRecord.h"

namespace varnok::tool {

// The meter that discovery identified on portNo.
void PutMeter(LoadRecord& r, const DeviceLink& link, int portNo, const std::string& device);

// The file as given and as read: its name, its kind by its size (a table
// file, a parameter file, else none) and its SHA-256 (none when it could
// not be read).
void PutFile(LoadRecord& r, const std::string& name,
             const std::optional<std::vector<std::uint8_t>>& bytes);

// How the attempt ended: its outcome and exit status from the outcome
// table, the status text, the question answered No, the bytes that went
// to the meter (none: sent_sha256 stays null) and the time.
void PutEnd(LoadRecord& r, const OutcomeFacts& facts, const std::string& status,
            const std::string& declinedQuestion, const std::vector<std::uint8_t>& sent);

}  // namespace varnok::tool
