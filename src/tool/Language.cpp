/*
 * Holds one process-wide language value, English until SetLanguage replaces it, and each Tr call
 * reads it afresh to pick between two texts.
 */
#include "tool/Language.h"

#include <cstring>

namespace varnok::tool {

namespace {

Language& Current() {
    static Language language = Language::English;
    return language;
}

bool NamesRussian(const char* value) {
    // The character after the two letters must end the language part, so "ru_RU.UTF-8" passes and
    // "run" does not.
    return std::strncmp(value, "ru", 2) == 0 &&
           (value[2] == '\0' || value[2] == '_' || value[2] == '.' || value[2] == '@');
}

}  // namespace

Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang) {
    for (const char* value : {lcAll, lcMessages, lang}) {
        // An empty value counts as unset, and the next one is tried.
        if (value != nullptr && value[0] != '\0') {
            return NamesRussian(value) ? Language::Russian : Language::English;
        }
    }
    return Language::English;
}

void SetLanguage(Language language) { Current() = language; }

Language CurrentLanguage() { return Current(); }

const char* Tr(const char* english, const char* russian) {
    return Current() == Language::Russian ? russian : english;
}

}  // namespace varnok::tool
