#pragma once
#include <optional>
#include "device/Clock.h"
#include "device/DeviceLink.h"
#include "device/PortOps.h"
#include "device/UserInterface.h"

#include "loading/FileError.h"
#include "loading/FileVar.h"
#include "loading/LoadOutcome.h"

namespace varnok {

// The program's whole behaviour without the window: discovery, the load
// command and closing. The window forwards its events here; tests drive it
// with a simulated line and a scripted interface.
class Loader {
public:
    // port, ui and clock must outlive the loader.
    Loader(PortOps& port, UserInterface& ui, Clock& clock);
    // The link owns the port: a port still open when the loader ends is
    // closed, whether or not the window got to close it.
    ~Loader();
    Loader(const Loader&) = delete;
    Loader& operator=(const Loader&) = delete;

    // Scans the ports for an instrument and reports the outcome.
    void Connection();
    // The load command (the window's load button): reconnect if needed,
    // choose a file, check it, send it. A failure of the load file is
    // reported in the file-error box; the link then stays as it was.
    void Load();
    // The program is closing (the window's FormClose): release an open port.
    void ReleasePort();

    const DeviceLink& Link() const { return link_; }
    // How the last discovery or load ended.
    LoadOutcome Outcome() const { return outcome_; }
    // The failure of the load file when the last load ended in one.
    const std::optional<FileError>& LastFileError() const { return fileError_; }

private:
    void RunLoad();

    PortOps& port_;
    UserInterface& ui_;
    Clock& clock_;
    DeviceLink link_;
    FileVar file_;
    LoadOutcome outcome_ = LoadOutcome::NotRun;
    std::optional<FileError> fileError_;
};

}  // namespace varnok
