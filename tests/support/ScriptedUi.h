#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/UserInterface.h"

namespace varnok::test {

// What the window showed at one repaint.
struct Painted {
    std::string text;
    StatusColour colour;
    bool operator==(const Painted&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Painted& p) {
    return os << '"' << p.text << "\" " << (p.colour == StatusColour::Red ? "red" : "navy");
}

// A user interface that plays a script: answers to questions and file
// choices are queued by the test; everything shown is recorded.
class ScriptedUi : public UserInterface {
public:
    // Current state of the window.
    std::string text;
    StatusColour colour = StatusColour::Navy;
    bool loadEnabled = true;
    bool busy = false;

    // Records.
    std::vector<Painted> painted;  // the status line at each repaint
    std::vector<bool> busyAtRepaint;
    std::vector<bool> cursorSettings;  // every SetBusyCursor call, in order
    std::vector<std::string> questions;
    std::vector<std::string> fileErrors;
    int dialogsShown = 0;

    // Script.
    std::deque<Answer> answers;
    std::deque<std::optional<std::string>> files;   // nullopt: the dialog is cancelled
    std::function<void(const std::string&)> onAsk;  // runs when a question is asked
    // Runs when the dialog has picked a file, before the program opens it.
    std::function<void(const std::string&)> onChosen;

    void SetStatus(const std::string& t, std::optional<StatusColour> c) override {
        text = t;
        if (c) colour = *c;
    }
    void Repaint() override {
        painted.push_back({text, colour});
        busyAtRepaint.push_back(busy);
    }
    void SetLoadEnabled(bool enabled) override { loadEnabled = enabled; }
    void SetBusyCursor(bool b) override {
        busy = b;
        cursorSettings.push_back(b);
    }
    Answer Ask(const std::string& q) override {
        questions.push_back(q);
        if (onAsk) onAsk(q);
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected question: " << q;
            return Answer::No;
        }
        const Answer a = answers.front();
        answers.pop_front();
        return a;
    }
    bool ChooseFile(std::string& path) override {
        ++dialogsShown;
        if (files.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return false;
        }
        const auto f = files.front();
        files.pop_front();
        if (!f) return false;
        path = *f;
        if (onChosen) onChosen(path);
        return true;
    }
    void ShowFileError(const std::string& t) override { fileErrors.push_back(t); }

    Painted Last() const { return painted.empty() ? Painted{"", colour} : painted.back(); }
};

}  // namespace varnok::test
