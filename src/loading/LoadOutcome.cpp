/*
 * Maps each outcome of discovery or a load to its status text. The texts are constants, so the
 * returned pointers stay valid for the whole run and nobody frees them. Outcomes without a text
 * give an empty string, not null, so the result can be passed straight to the status line.
 */
#include "loading/LoadOutcome.h"

#include "device/Discovery.h"
#include "loading/LoadTexts.h"

namespace varnok {

const char* StatusTextOf(LoadOutcome outcome) {
    // Without a default case, a compiler that checks switches over enumerations can point out a
    // new outcome that has no text yet.
    switch (outcome) {
        case LoadOutcome::NotRun:
        case LoadOutcome::FileNotChosen:
        case LoadOutcome::FileFailed:
            return "";
        case LoadOutcome::Connected:
            return kTextConnected;
        case LoadOutcome::NoInstrument:
            return kTextNotConnected;
        case LoadOutcome::NotSupported:
            return kTextNotSupported;
        case LoadOutcome::NeedsPointToPoint:
            return kTextNeedPointToPoint;
        case LoadOutcome::WrongSize:
            return kTextWrongSize;
        case LoadOutcome::TypeMismatch:
            return kTextTypeMismatch;
        case LoadOutcome::SerialMismatch:
            return kTextSerialMismatch;
        case LoadOutcome::TableFileCorrupt:
            return kTextTableFileCorrupt;
        case LoadOutcome::ParamFileCorrupt:
            return kTextParamFileCorrupt;
        case LoadOutcome::BadTableCode:
            return kTextBadTableCode;
        case LoadOutcome::BadParamCode:
            return kTextBadParamBlockCode;
        case LoadOutcome::TableNotLoaded:
            return kTextTableNotLoaded;
        case LoadOutcome::Cancelled:
            return kTextCancelled;
        // Tables and parameters keep separate outcomes for a lost link because their wording
        // differs.
        case LoadOutcome::TableLinkLost:
            return kTextTableLinkLost;
        case LoadOutcome::ParamLinkLost:
            return kTextParamLinkLost;
        case LoadOutcome::ReplyCorrupt:
            return kTextReplyCorrupt;
        case LoadOutcome::Done:
            return kTextDone;
    }
    // Reached only by a value outside the enumeration, since every enumerator returns above.
    return "";
}

}  // namespace varnok
