/*
 * Lets a load run against a console: status texts and file errors become printed lines, questions
 * are answered by the policy or by a typed line, and the file is the one given to the constructor.
 * SetStatus only stores its text and Repaint prints it, so a status replaced before the next
 * Repaint is not shown. The last status, the questions with their answers and the file error are
 * kept for the caller to read.
 */
#include "tool/ConsoleUi.h"

#include <algorithm>
#include <cctype>

#include "tool/Language.h"
#include "tool/Outcomes.h"

namespace varnok::tool {

namespace {

// The question boxes break lines with "\n\r"; a terminal needs "\n" alone.
std::string TerminalText(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c != '\r') out += c;
    }
    return out;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::optional<Answer> AnswerOfLine(const std::string& line) {
    std::string word = Trimmed(line);
    // tolower works on single bytes, and these Cyrillic letters take two each in UTF-8, so their
    // capitals are spelled out below. The unsigned char keeps the argument in the range tolower
    // accepts.
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (word == "y" || word == "yes" || word == "д" || word == "да" || word == "Д" ||
        word == "Да" || word == "ДА") {
        return Answer::Yes;
    }
    if (word == "n" || word == "no" || word == "н" || word == "нет" || word == "Н" ||
        word == "Нет" || word == "НЕТ") {
        return Answer::No;
    }
    return std::nullopt;
}

ConsoleUi::ConsoleUi(std::FILE* out, AnswerPolicy policy, std::string file)
    : out_(out), policy_(policy), file_(std::move(file)) {}

void ConsoleUi::SetStatus(const std::string& text, std::optional<StatusColour> colour) {
    status_ = text;
    // Without a colour the earlier one stays.
    if (colour) colour_ = *colour;
}

void ConsoleUi::Repaint() {
    // Only a changed text is printed, so repeated calls do not repeat the line.
    if (status_.empty() || status_ == printed_) return;
    printed_ = status_;
    const std::lock_guard<std::mutex> lock(outputLock_);
    std::fprintf(out_, "%s%s\n", colour_ == StatusColour::Red ? "!! " : "",
                 StatusWithMeaning(status_).c_str());
    std::fflush(out_);
}

void ConsoleUi::SetBusyCursor(bool busy) {
    if (onBusy) onBusy(busy);
}

Answer ConsoleUi::Ask(const std::string& text) {
    Answer answer = Answer::No;
    const std::string shown = TerminalText(text);
    {
        // The lock ends with this block, so waiting for a typed answer does not hold up others
        // that need it.
        const std::lock_guard<std::mutex> lock(outputLock_);
        std::fprintf(out_, "? %s\n", shown.c_str());
    }
    switch (policy_) {
        case AnswerPolicy::AlwaysYes:
            answer = Answer::Yes;
            break;
        case AnswerPolicy::AlwaysNo:
            answer = Answer::No;
            break;
        case AnswerPolicy::Unattended:
            std::fprintf(out_, "%s\n",
                         Tr("  no terminal and no --yes or --no: the answer is No",
                            "  нет терминала и не задан --yes или --no: ответ «Нет»"));
            answer = Answer::No;
            break;
        case AnswerPolicy::Terminal:
            for (;;) {
                std::fprintf(out_, "%s", Tr("  Yes or No? [y/n] ", "  Да или Нет? [д/н] "));
                std::fflush(out_);
                // Without a readLine the input counts as ended, so the loop cannot ask forever.
                const std::optional<std::string> line = readLine ? readLine() : std::nullopt;
                if (!line) {
                    // The end of input is no consent.
                    std::fprintf(out_, "\n");
                    answer = Answer::No;
                    break;
                }
                // Any line that is neither Yes nor No, an empty one included, asks again.
                if (const std::optional<Answer> given = AnswerOfLine(*line)) {
                    answer = *given;
                    break;
                }
            }
            break;
    }
    // The answer of --yes or --no is echoed here; Unattended has already printed its own line, and
    // Terminal took its answer from the user.
    if (policy_ != AnswerPolicy::Terminal && policy_ != AnswerPolicy::Unattended) {
        std::fprintf(out_, "  %s\n", answer == Answer::Yes ? Tr("Yes", "Да") : Tr("No", "Нет"));
    }
    std::fflush(out_);
    questions_.push_back({text, answer});
    return answer;
}

bool ConsoleUi::ChooseFile(std::string& path) {
    // An unset onChooseFile does not block the choice. On refusal path is left as it was.
    if (onChooseFile && !onChooseFile()) return false;
    path = file_;
    return true;
}

void ConsoleUi::ShowFileError(const std::string& text) {
    fileError_ = text;
    const std::lock_guard<std::mutex> lock(outputLock_);
    std::fprintf(out_, "!! %s: %s\n", file_.c_str(), text.c_str());
    std::fflush(out_);
}

}  // namespace varnok::tool
