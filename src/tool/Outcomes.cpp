#include "tool/Outcomes.h"

#include <array>

#include "device/Discovery.h"
#include "loading/LoadTexts.h"
#include "tool/Language.h"

namespace varnok::tool {

namespace {

struct StatusRow {
    const char* text;
    Outcome outcome;
    const char* meaning;
};

const std::array<StatusRow, 18> kRows{{
    {kTextConnected, {"connected", exit_status::Done}, "connected"},
    {kTextDone, {"done", exit_status::Done}, "load complete"},
    {kTextNotConnected, {"no_instrument", exit_status::NoInstrument}, "no instrument found"},
    {kTextNotSupported,
     {"not_supported", exit_status::TurnedAway},
     "the instrument takes no files"},
    {kTextNeedPointToPoint,
     {"needs_point_to_point", exit_status::TurnedAway},
     "set the instrument to the point-to-point protocol"},
    {kTextWrongSize, {"wrong_size", exit_status::FileRefused}, "wrong file size"},
    {kTextTypeMismatch, {"type_mismatch", exit_status::FileRefused}, "types differ"},
    {kTextSerialMismatch, {"serial_mismatch", exit_status::FileRefused}, "serial numbers differ"},
    {kTextTableFileCorrupt, {"file_corrupt", exit_status::FileRefused}, "the file is damaged"},
    {kTextParamFileCorrupt, {"file_corrupt", exit_status::FileRefused}, "the file is damaged"},
    {kTextBadTableCode, {"bad_table_code", exit_status::FileRefused}, "wrong table check code"},
    {kTextBadParamBlockCode,
     {"bad_parameter_code", exit_status::FileRefused},
     "wrong parameter check code"},
    {kTextTableNotLoaded, {"declined", exit_status::Declined}, "the table was not loaded"},
    {kTextCancelled, {"declined", exit_status::Declined}, "load cancelled"},
    {kTextTableLinkLost, {"link_lost", exit_status::LinkLost}, "connection broken"},
    {kTextParamLinkLost, {"link_lost", exit_status::LinkLost}, "connection broken"},
    {kTextReplyCorrupt,
     {"reply_corrupt", exit_status::LinkLost},
     "the instrument's reply is distorted"},
    {kTextWait, {"waiting", exit_status::LinkLost}, "please wait"},
}};

}  // namespace

Outcome OutcomeOfStatus(const std::string& statusText) {
    for (const StatusRow& row : kRows) {
        if (statusText == row.text) return row.outcome;
    }
    return {"unknown", exit_status::LinkLost};
}

std::string StatusWithMeaning(const std::string& statusText) {
    if (CurrentLanguage() == Language::Russian) return statusText;
    for (const StatusRow& row : kRows) {
        if (statusText == row.text) return statusText + " (" + row.meaning + ")";
    }
    return statusText;
}

}  // namespace varnok::tool
