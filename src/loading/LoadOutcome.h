#pragma once

namespace varnok {

// How discovery or a load ended: each value but the first two stands for
// the status text the window shows for it (StatusTextOf).
enum class LoadOutcome {
    NotRun,             // nothing has run yet
    FileNotChosen,      // the file dialog was cancelled; the status line is cleared
    Connected,          // an instrument the program can load was found
    NoInstrument,       // no instrument answered
    NotSupported,       // the instrument takes no files
    NeedsPointToPoint,  // a table instrument set to the network protocol
    WrongSize,          // the file is neither a table nor a parameter file for it
    TypeMismatch,
    SerialMismatch,
    TableFileCorrupt,  // a table file's check codes are wrong
    ParamFileCorrupt,  // a parameter file's check codes are wrong
    BadTableCode,      // the re-check before the transfer: the table block's code
    BadParamCode,      // the re-check before the transfer: the parameter block's code
    TableNotLoaded,    // a question before a table transfer was answered so
    Cancelled,         // the question before a parameter transfer was answered No
    TableLinkLost,
    ParamLinkLost,
    ReplyCorrupt,  // the instrument's state reply was distorted
    Done,          // the instrument accepted the file
    FileFailed,    // the load file failed (the error box); the status line stays
};

// The status text of an outcome; empty for NotRun, FileNotChosen and
// FileFailed, which show none of their own.
const char* StatusTextOf(LoadOutcome outcome);

}  // namespace varnok
