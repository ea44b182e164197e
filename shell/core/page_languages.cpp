/*
 * Merges the language sources into one ordered list, turning each name into a tag and dropping
 * repeats. The order of the add() calls is the order of preference.
 */
#include "shell/core/page_languages.h"

#include <glib.h>

#include <algorithm>

namespace webshell {
namespace {

// "fa_IR.UTF-8@latin" -> "fa-IR"; "" for C, POSIX and what names no language.
std::string language_tag(std::string name) {
  // Cuts at whichever of "." and "@" comes first, so "de_DE@euro" becomes "de_DE" and "C.UTF-8"
  // becomes "C", which is then refused.
  if (const std::size_t cut = name.find_first_of(".@"); cut != std::string::npos) name.resize(cut);
  if (name.empty() || name == "C" || name == "POSIX") return {};
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

}  // namespace

std::vector<std::string> page_languages(const char* language_list, const char* locale,
                                        const std::vector<std::string>& application) {
  std::vector<std::string> tags;
  auto add = [&](const std::string& name) {
    const std::string tag = language_tag(name);
    if (tag.empty()) return;
    // Case is ignored, so "en-us" after "en-US" adds nothing; "en" and "en-US" stay separate.
    const bool known = std::any_of(tags.begin(), tags.end(), [&](const std::string& t) {
      return g_ascii_strcasecmp(t.c_str(), tag.c_str()) == 0;
    });
    if (!known) tags.push_back(tag);
  };
  if (language_list) {
    g_auto(GStrv) names = g_strsplit(language_list, ":", -1);
    for (gchar** name = names; *name; ++name) add(*name);
  }
  if (locale) add(locale);
  for (const std::string& name : application) add(name);
  return tags;
}

const char* messages_locale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = g_getenv(variable);
    // A variable set to an empty string counts as unset, and the next one is tried.
    if (value && *value) return value;
  }
  return nullptr;
}

}  // namespace webshell
