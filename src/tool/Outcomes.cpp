/*
 * Turns each end of a load or a batch run into four facts: a key for scripts, an exit status, an
 * English meaning and what the attempt's record says. Both FactsOf overloads are plain switches
 * and hold no state. StatusWithMeaning works the other way round: it starts from a status text,
 * searches the list of outcomes for one that has it and borrows that outcome's meaning from
 * FactsOf. CountsAsSkipped sorts the record value for a batch summary.
 */
#include "tool/Outcomes.h"

#include <array>

#include "device/Discovery.h"
#include "tool/Language.h"

namespace varnok::tool {

namespace {

// The array takes its size from this list, so leaving an outcome out still compiles, but
// StatusWithMeaning would then not look for its text. Keep it in step with the enum and with the
// switch in FactsOf.
constexpr std::array kAllOutcomes{
    LoadOutcome::NotRun,
    LoadOutcome::FileNotChosen,
    LoadOutcome::Connected,
    LoadOutcome::NoInstrument,
    LoadOutcome::NotSupported,
    LoadOutcome::NeedsPointToPoint,
    LoadOutcome::WrongSize,
    LoadOutcome::TypeMismatch,
    LoadOutcome::SerialMismatch,
    LoadOutcome::TableFileCorrupt,
    LoadOutcome::ParamFileCorrupt,
    LoadOutcome::BadTableCode,
    LoadOutcome::BadParamCode,
    LoadOutcome::TableNotLoaded,
    LoadOutcome::Cancelled,
    LoadOutcome::TableLinkLost,
    LoadOutcome::ParamLinkLost,
    LoadOutcome::ReplyCorrupt,
    LoadOutcome::Done,
    LoadOutcome::FileFailed,
};

}  // namespace

// Several outcomes share a key or an exit status, so neither identifies the outcome. Unqualified
// names such as Done and NoInstrument are exit statuses here, through the using directive; the
// enumerators are written with LoadOutcome.
OutcomeFacts FactsOf(LoadOutcome outcome) {
    using namespace exit_status;
    switch (outcome) {
        case LoadOutcome::NotRun:
            // Nothing was settled: no success.
            return {"not_run", LinkLost, "nothing was done", RecordOutcome::Failed};
        case LoadOutcome::FileNotChosen:
            return {"declined", Declined, "no file was chosen", RecordOutcome::Declined};
        case LoadOutcome::Connected:
            // The exit status is 0 while the record says Failed: the two fields are set
            // separately, and one cannot be worked out from the other.
            return {"connected", Done, "connected", RecordOutcome::Failed};
        case LoadOutcome::NoInstrument:
            return {"no_instrument", NoInstrument, "no instrument found", RecordOutcome::Failed};
        case LoadOutcome::NotSupported:
            return {"not_supported", TurnedAway, "the instrument takes no files",
                    RecordOutcome::Skipped};
        case LoadOutcome::NeedsPointToPoint:
            return {"needs_point_to_point", TurnedAway,
                    "set the instrument to the point-to-point protocol", RecordOutcome::Skipped};
        case LoadOutcome::WrongSize:
            return {"wrong_size", FileRefused, "wrong file size", RecordOutcome::Refused};
        case LoadOutcome::TypeMismatch:
            return {"type_mismatch", FileRefused, "types differ", RecordOutcome::Refused};
        case LoadOutcome::SerialMismatch:
            return {"serial_mismatch", FileRefused, "serial numbers differ",
                    RecordOutcome::Refused};
        case LoadOutcome::TableFileCorrupt:
        case LoadOutcome::ParamFileCorrupt:
            // Scripts get one key for both files and cannot tell from it which was damaged.
            return {"file_corrupt", FileRefused, "the file is damaged", RecordOutcome::Refused};
        case LoadOutcome::BadTableCode:
            return {"bad_table_code", FileRefused, "wrong table check code",
                    RecordOutcome::Refused};
        case LoadOutcome::BadParamCode:
            return {"bad_parameter_code", FileRefused, "wrong parameter check code",
                    RecordOutcome::Refused};
        case LoadOutcome::TableNotLoaded:
            // Shares its key and exit status with FileNotChosen and Cancelled; only the meaning
            // differs.
            return {"declined", Declined, "the table was not loaded", RecordOutcome::Declined};
        case LoadOutcome::Cancelled:
            return {"declined", Declined, "load cancelled", RecordOutcome::Declined};
        case LoadOutcome::TableLinkLost:
        case LoadOutcome::ParamLinkLost:
            return {"link_lost", LinkLost, "connection broken", RecordOutcome::Failed};
        case LoadOutcome::ReplyCorrupt:
            return {"reply_corrupt", LinkLost, "the instrument's reply is distorted",
                    RecordOutcome::Failed};
        case LoadOutcome::Done:
            return {"done", Done, "load complete", RecordOutcome::Loaded};
        case LoadOutcome::FileFailed:
            return {"file_error", FileFailed, "the load file failed", RecordOutcome::Failed};
    }
    // Reached only by a value that is none of the cases above; it gives the same facts as NotRun,
    // so an unknown outcome does not pass for success.
    return {"not_run", LinkLost, "nothing was done", RecordOutcome::Failed};
}

OutcomeFacts FactsOf(BatchEnd end) {
    using namespace exit_status;
    switch (end) {
        case BatchEnd::NoFile:
            // The exit status and the record answer different questions: this one exits with 5 yet
            // is recorded as Skipped, so CountsAsSkipped puts the meter among the skipped.
            return {"no_file", FileRefused, "no file of the folder fits it",
                    RecordOutcome::Skipped};
        case BatchEnd::SeveralFiles:
            return {"several_files", FileRefused, "several files fit it alike",
                    RecordOutcome::Skipped};
        case BatchEnd::WouldRewrite:
            return {"would_rewrite", FileRefused,
                    "the load would rewrite the file to fit the meter's type",
                    RecordOutcome::Skipped};
        case BatchEnd::Interrupted:
            return {"interrupted", Interrupted, "stopped before its load began",
                    RecordOutcome::Interrupted};
        case BatchEnd::CopyFailed:
            return {"file_error", FileFailed, "the copy of the file could not be written",
                    RecordOutcome::Failed};
        case BatchEnd::NoJournal:
            return {"journal_error", NoJournal, "its record could not be kept",
                    RecordOutcome::Failed};
        case BatchEnd::Incomplete:
            return {"incomplete", BatchIncomplete, "a meter found was skipped or failed",
                    RecordOutcome::Failed};
    }
    return {"file_error", FileFailed, "the copy of the file could not be written",
            RecordOutcome::Failed};
}

bool CountsAsSkipped(RecordOutcome outcome) {
    // Refused is left out, so a meter that ended in WrongSize counts as failed, while one that
    // ended in NeedsPointToPoint counts as skipped.
    return outcome == RecordOutcome::Skipped || outcome == RecordOutcome::Declined ||
           outcome == RecordOutcome::Interrupted;
}

std::span<const LoadOutcome> AllOutcomes() { return kAllOutcomes; }

std::string StatusWithMeaning(const std::string& statusText) {
    if (CurrentLanguage() == Language::Russian || statusText.empty()) return statusText;
    for (const LoadOutcome outcome : kAllOutcomes) {
        // The first match wins, so if two outcomes have the same status text, the earlier one in
        // the list supplies the meaning. For WrongSize the result is its status text followed by "
        // (wrong file size)".
        if (statusText == StatusTextOf(outcome)) {
            return statusText + " (" + FactsOf(outcome).meaning + ")";
        }
    }
    if (statusText == kTextWait) return statusText + " (please wait)";
    // A text that belongs to no outcome comes back unchanged.
    return statusText;
}

const char* FileErrorKey(FileErrorKind kind) {
    switch (kind) {
        case FileErrorKind::NotFound:
            return "not_found";
        case FileErrorKind::BadName:
            return "invalid_name";
        case FileErrorKind::TooManyOpen:
            return "too_many_open_files";
        case FileErrorKind::AccessDenied:
            return "access_denied";
        case FileErrorKind::ShortRead:
            return "read_beyond_end";
        case FileErrorKind::ShortWrite:
            return "disk_full";
        case FileErrorKind::SystemError:
            return "io_error";
    }
    // A kind not listed above gets the same word as SystemError.
    return "io_error";
}

}  // namespace varnok::tool
