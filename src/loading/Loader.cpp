/*
 * Runs a load from discovery to its end and turns load file failures into the error box. Load
 * wraps RunLoad, which connects if needed, asks for a file and chooses the table or parameter path
 * by the file's size and the instrument's abilities. The link, the file and the outcome are
 * members that these steps share, so a later load starts from the link the last one left.
 */
#include "loading/Loader.h"

#include "device/Discovery.h"
#include "loading/FileError.h"
#include "loading/LoadContext.h"
#include "loading/LoadTexts.h"
#include "loading/ParamFile.h"
#include "loading/ParamUpload.h"
#include "loading/TableLoadChecks.h"
#include "loading/TableUpload.h"

namespace varnok {

Loader::Loader(PortOps& port, UserInterface& ui, Clock& clock)
    : port_(port), ui_(ui), clock_(clock) {}

Loader::~Loader() { ReleasePort(); }

void Loader::Connection() {
    // The qualified name reaches the free discovery function; a bare Connection would find this
    // member, which takes no arguments.
    switch (varnok::Connection(link_, port_, ui_)) {
        case Discovered::Connected:
            outcome_ = LoadOutcome::Connected;
            break;
        case Discovered::NoInstrument:
            outcome_ = LoadOutcome::NoInstrument;
            break;
        case Discovered::NotSupported:
            outcome_ = LoadOutcome::NotSupported;
            break;
        case Discovered::NeedsPointToPoint:
            outcome_ = LoadOutcome::NeedsPointToPoint;
            break;
    }
}

void Loader::Load() {
    // Cleared first, so that LastFileError never reports the failure of an earlier load.
    fileError_.reset();
    try {
        RunLoad();
    } catch (const FileError& error) {
        // The interrupted load is neither undone nor finished: the link stays
        // as it is, so the next click goes straight to the file dialog. The
        // file is let go so that any file, this one included, can be opened
        // afresh.
        file_.CloseQuietly();
        // An exception skips FinishLoad, which otherwise brings the normal cursor back.
        ui_.SetBusyCursor(false);
        outcome_ = LoadOutcome::FileFailed;
        fileError_ = error;
        ui_.ShowFileError(FileErrorText(error));
    }
}

void Loader::RunLoad() {
    if (!link_.Connected) Connection();
    // Connection has already set the outcome of a failed discovery, so there is nothing to add
    // here.
    if (!link_.Connected) return;

    std::string path;
    if (!ui_.ChooseFile(path)) {
        outcome_ = LoadOutcome::FileNotChosen;
        ui_.StatusShow("");
        EndLink(link_, port_);
        return;
    }

    file_.Open(path);
    const std::int64_t size = file_.Size();
    // The context holds references: an outcome set through it lands in outcome_, and closing its
    // file closes file_.
    LoadContext ctx{link_, port_, ui_, clock_, file_, outcome_};
    // Size and ability must both fit. A 50-byte file for an instrument that is not ParamCapable
    // ends as WrongSize, like a file of any other length.
    if (link_.TableCapable && size == kTableFileSize) {
        TableFileInfo info;
        if (RunTableChecks(ctx, info)) TableUpload(ctx, info);
    } else if (link_.ParamCapable && size == kParamFileSize) {
        ParamLoad(ctx);
    } else {
        file_.Close();
        EndLink(link_, port_);
        outcome_ = LoadOutcome::WrongSize;
        ui_.StatusShow(StatusTextOf(outcome_), StatusColour::Red);
    }
}

void Loader::ReleasePort() {
    // Called on closing and again by the destructor; the test leaves the link alone when no port
    // is open.
    if (link_.PortOpen) EndLink(link_, port_);
}

}  // namespace varnok
