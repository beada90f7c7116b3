/*
 * Fills a LoadRecord in three steps: the meter, the file, and the way the attempt ended. The steps
 * only change the record in memory; committing it is left to the caller. Texts pass through
 * MakeText on the way in, so that the record holds valid UTF-8.
 */
#include "tool/records/RecordFacts.h"

#include "device/PortNumbers.h"
#include "loading/ParamFile.h"
#include "loading/TableFile.h"
#include "tool/Sha256.h"

namespace varnok::tool {

void PutMeter(LoadRecord& r, const DeviceLink& link, int portNo, const std::string& device) {
    // A port number outside the range leaves r.port as it was, whereas an unknown serial is
    // cleared below.
    if (portNo >= kFirstPortNo && portNo <= kLastPortNo) r.port = portNo;
    r.device = MakeText(device);
    r.type = link.DevType;
    r.version = link.DevVersion;
    if (link.SerialKnown) {
        r.serial = link.DevSerial;
    } else {
        r.serial.reset();
    }
}

void PutFile(LoadRecord& r, const std::string& name,
             const std::optional<std::vector<std::uint8_t>>& bytes) {
    r.file = MakeText(name);
    // Cleared before the early return, so a file that could not be read keeps its name and no kind
    // or hash from an earlier call.
    r.kind.reset();
    r.fileSha256.reset();
    if (!bytes) return;
    if (bytes->size() == static_cast<std::size_t>(kTableFileSize)) r.kind = "table";
    if (bytes->size() == static_cast<std::size_t>(kParamFileSize)) r.kind = "parameters";
    r.fileSha256 = Sha256Hex(*bytes);
}

void PutEnd(LoadRecord& r, const OutcomeFacts& facts, const std::string& status,
            const std::string& declinedQuestion, const std::vector<std::uint8_t>& sent) {
    r.outcome = facts.record;
    r.exitStatus = facts.exitStatus;
    r.status = MakeText(status);
    if (declinedQuestion.empty()) {
        r.declinedQuestion.reset();
    } else {
        r.declinedQuestion = MakeText(declinedQuestion);
    }
    if (sent.empty()) {
        r.sentSha256.reset();
    } else {
        r.sentSha256 = Sha256Hex(sent);
    }
    r.ended = UtcNowMs();
}

}  // namespace varnok::tool
