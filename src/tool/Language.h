#pragma once
#include <string>

namespace varnok::tool {

// The language of varnok's own lines. The texts it shares with the window
// (status texts and questions) keep the window's Russian wording in both.
enum class Language { English, Russian };

// The language the user's locale asks for, from the values of LC_ALL,
// LC_MESSAGES and LANG (null when unset), in that order of precedence as
// the C library takes them: Russian when the first set one names Russian
// ("ru", "ru_RU.UTF-8", ...), English otherwise.
Language LanguageFromLocale(const char* lcAll, const char* lcMessages, const char* lang);

// The language every text below is given in; English until set.
void SetLanguage(Language language);
Language CurrentLanguage();

// The English or the Russian text, as the language set asks.
const char* Tr(const char* english, const char* russian);

}  // namespace varnok::tool
