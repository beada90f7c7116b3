#pragma once
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "device/UserInterface.h"

namespace varnok::tool {

// How the questions of a load are answered.
enum class AnswerPolicy {
    AlwaysYes,   // --yes
    AlwaysNo,    // --no
    Terminal,    // asked on the terminal
    Unattended,  // no terminal and no answer given: every question counts as No
};

struct AskedQuestion {
    std::string text;
    Answer answer;
};

// The window's user interface for a console: the status texts are printed as
// they are shown, the questions are asked on the terminal or answered by the
// policy, and the file dialog picks the file named on the command line.
class ConsoleUi final : public UserInterface {
public:
    ConsoleUi(std::FILE* out, AnswerPolicy policy, std::string file);

    // Reads one line of the user's answer; nullopt at the end of input.
    std::function<std::optional<std::string>()> readLine;
    // Runs when the busy cursor is set or cleared.
    std::function<void(bool)> onBusy;
    // Runs when the file dialog would open (discovery is over); false
    // leaves the file unchosen and the load ends there.
    std::function<bool()> onChooseFile;

    void SetStatus(const std::string& text, std::optional<StatusColour> colour) override;
    void Repaint() override;
    void SetLoadEnabled(bool) override {}
    void SetBusyCursor(bool busy) override;
    Answer Ask(const std::string& text) override;
    bool ChooseFile(std::string& path) override;
    void ShowFileError(const std::string& text) override;

    const std::string& Status() const { return status_; }
    StatusColour Colour() const { return colour_; }
    const std::vector<AskedQuestion>& Questions() const { return questions_; }
    const std::optional<std::string>& FileErrorText() const { return fileError_; }

    // Serialises lines written by the progress display and by the load.
    std::mutex& OutputLock() { return outputLock_; }

private:
    std::FILE* out_;
    AnswerPolicy policy_;
    std::string file_;
    std::string status_;
    StatusColour colour_ = StatusColour::Navy;
    std::string printed_;
    std::vector<AskedQuestion> questions_;
    std::optional<std::string> fileError_;
    std::mutex outputLock_;
};

// The answer a typed line gives: Yes for y, yes, д, да; No for n, no, н,
// нет (any case of the Latin letters); nullopt for anything else.
std::optional<Answer> AnswerOfLine(const std::string& line);

}  // namespace varnok::tool
