// The languages pages are asked to speak (Accept-Language, navigator.languages), most wanted
// first: the user's own list (LANGUAGE), then the locale's language, then the application's.
// "C" and "POSIX" name no language, so a kiosk session under C.UTF-8 still asks pages for
// the application's languages rather than for "C".
#pragma once

#include <string>
#include <vector>

namespace webshell {

// `language_list`: LANGUAGE's value ("fa:en"), or null; `locale`: the messages locale
// ("fa_IR.UTF-8"), or null. Tags come out as "fa-IR", each once, in order.
std::vector<std::string> page_languages(const char* language_list, const char* locale,
                                        const std::vector<std::string>& application);

// The locale that names the user's language: LC_ALL, else LC_MESSAGES, else LANG.
const char* messages_locale();

}  // namespace webshell
