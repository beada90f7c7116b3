/*
 * Stands in for the user while one meter is loaded: questions are answered without waiting, and
 * the file chosen is the copy set beforehand. Both consult stopping_ first, so a stop turns later
 * answers into No and keeps the load from taking its file.
 */
#include "tool/BatchUi.h"

#include <algorithm>

#include "tool/Format.h"
#include "tool/Language.h"

namespace varnok::tool {

Answer MeterUi::Ask(const std::string& text) {
    const bool stopping = stopping_();
    const bool yes = answer_.value_or(false) && !stopping;
    const Answer answer = yes ? Answer::Yes : Answer::No;
    if (answer == Answer::No && declined.empty()) declined = text;
    std::string shown;
    // A "\n\r" break becomes one space: '\n' turns into the space, '\r' into a zero byte that the
    // next line removes.
    for (const char c : text) shown += c == '\n' ? ' ' : c == '\r' ? '\0' : c;
    shown.erase(std::remove(shown.begin(), shown.end(), '\0'), shown.end());
    const char* how = yes       ? Tr("Yes (--yes)", "Да (--yes)")
                      : answer_ ? Tr("No (--no)", "Нет (--no)")
                      : stopping
                          ? Tr("No (stopping)", "Нет (остановка)")
                          : Tr("No (the default without --yes)", "Нет (по умолчанию без --yes)");
    event_(Format("? %s: %s", shown.c_str(), how));
    return answer;
}

bool MeterUi::ChooseFile(std::string& path) {
    // beforeFile_ comes last because the bench begins the meter's record in it; a stop or a
    // missing copy must not leave a begun record behind.
    if (stopping_() || copy.empty() || !beforeFile_()) return false;
    path = copy;
    started = true;
    return true;
}

}  // namespace varnok::tool
