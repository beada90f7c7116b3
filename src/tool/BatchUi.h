#pragma once
// The window's user interface for one meter of batch's bench: questions
// answered by --yes or --no (else No), the file's private copy as the file
// dialog's choice, the status text kept for the record.
#include <functional>
#include <optional>
#include <string>

#include "device/UserInterface.h"

namespace varnok::tool {

class MeterUi final : public UserInterface {
public:
    // answer: --yes (true), --no (false) or neither; stopping: whether a stop
    // came; event: a line for the display; beforeFile: called when the load
    // would take its file, before its first byte is sent; false stops the
    // load there.
    MeterUi(std::optional<bool> answer, std::function<bool()> stopping,
            std::function<void(const std::string&)> event, std::function<bool()> beforeFile)
        : answer_(answer),
          stopping_(std::move(stopping)),
          event_(std::move(event)),
          beforeFile_(std::move(beforeFile)) {}

    std::string copy;      // the file the load opens
    bool started = false;  // the load took its file
    std::string declined;  // the first question answered No
    std::string status;
    std::optional<std::string> fileError;

    void SetStatus(const std::string& text, std::optional<StatusColour>) override { status = text; }
    void Repaint() override {}
    void SetLoadEnabled(bool) override {}
    void SetBusyCursor(bool) override {}
    Answer Ask(const std::string& text) override;
    bool ChooseFile(std::string& path) override;
    void ShowFileError(const std::string& text) override { fileError = text; }

private:
    std::optional<bool> answer_;
    std::function<bool()> stopping_;
    std::function<void(const std::string&)> event_;
    std::function<bool()> beforeFile_;
};

}  // namespace varnok::tool
