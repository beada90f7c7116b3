#pragma once
#include <optional>
#include <string>

namespace varnok {

enum class StatusColour { Navy, Red };

// Outcome of the confirmation question: Closed when the box was closed
// without pressing either button.
enum class Answer { Yes, No, Closed };

// What discovery and the loads need of the window. The Qt window implements
// it; tests script it.
class UserInterface {
public:
    virtual ~UserInterface() = default;

    // Sets the status text; the colour changes only when one is given.
    // Nothing is painted until Repaint().
    virtual void SetStatus(const std::string& text, std::optional<StatusColour> colour) = 0;
    // Paints the whole window at once (handlers block, nothing else paints).
    virtual void Repaint() = 0;
    virtual void SetLoadEnabled(bool enabled) = 0;
    // Application-wide cursor: hourglass when busy, the arrow otherwise.
    virtual void SetBusyCursor(bool busy) = 0;
    // Modal confirmation question (Yes / No / Closed). Text is UTF-8 and
    // breaks its lines with "\n\r".
    virtual Answer Ask(const std::string& text) = 0;
    // Modal file dialog; false when cancelled, otherwise path holds the full name.
    virtual bool ChooseFile(std::string& path) = 0;
    // Modal error box for a failed load file (text already ends in a full stop).
    virtual void ShowFileError(const std::string& text) = 0;

    // SetStatus followed by Repaint.
    void StatusShow(const std::string& text, std::optional<StatusColour> colour = std::nullopt) {
        SetStatus(text, colour);
        Repaint();
    }
};

}  // namespace varnok
