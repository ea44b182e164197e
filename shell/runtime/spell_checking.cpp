#include "shell/runtime/spell_checking.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace webshell {
namespace {

// The language part of a dictionary name: "fa" of fa_IR, "en" of en-US.
std::string language_of(const std::string& name) {
  std::string language = name.substr(0, name.find_first_of("_-"));
  for (char& c : language) c = char(g_ascii_tolower(c));
  return language;
}

bool is_bare(const std::string& name) { return name.find_first_of("_-") == std::string::npos; }

// The dictionaries are named by language and region (en_US, fa_IR) and the engine drops a
// name it has none for, so a bare language may be found under the regions its dictionaries
// usually come in: the language's own code as region (de_DE) and, where that is no region,
// the usual ones. The bare name comes first.
std::vector<std::string> names_for(const std::string& language) {
  std::vector<std::string> names{language};
  if (language.size() != 2 && language.size() != 3) return names;
  static const std::vector<std::pair<std::string, std::vector<std::string>>> kUsual{
      {"en", {"en_US", "en_GB"}}, {"fa", {"fa_IR"}}, {"ar", {"ar_SA", "ar_EG"}}};
  for (const auto& [code, regions] : kUsual)
    if (code == language) {
      names.insert(names.end(), regions.begin(), regions.end());
      return names;
    }
  std::string region;
  for (char c : language) region += char(g_ascii_toupper(c));
  names.push_back(language + "_" + region);
  return names;
}

// The languages asked for, in order and without repeats: the locale's (g_get_language_names
// gives fa_IR and then fa for a Persian locale) and then the application's.
std::vector<std::string> wanted_languages(const Context& context) {
  std::vector<std::string> wanted;
  auto add = [&](const std::string& name) {
    if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) wanted.push_back(name);
  };
  for (const char* const* name = g_get_language_names(); *name; ++name) {
    const std::string language = *name;
    if (language == "C" || language == "POSIX" || language.find_first_of(".@") != std::string::npos) continue;
    add(language);
  }
  for (const std::string& language : context.localization.languages) add(language);
  return wanted;
}

// Asks the engine for `names` and answers the names it found a dictionary for. Names it
// already holds a dictionary for cost nothing: the engine keeps those it has while it looks
// the new list up. An empty list would make the engine pick a dictionary of its own.
std::vector<std::string> take(WebKitWebContext* web_context, const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::vector<const gchar*> list;
  list.reserve(names.size() + 1);
  for (const std::string& name : names) list.push_back(name.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_languages(web_context, list.data());
  std::vector<std::string> taken;
  const gchar* const* languages = webkit_web_context_get_spell_checking_languages(web_context);
  for (; languages && *languages; ++languages) taken.emplace_back(*languages);
  return taken;
}

// A dictionary is large (Persian: some 24 MiB of memory and 0.3 s to read), and two names
// of one language often lead to the same file (fa and fa_IR), which the engine would then
// read twice. So the names that name a region are asked for as they are, and a bare
// language only where none of its dictionaries is taken yet, by its names one at a time.
void take_dictionaries(WebKitWebContext* web_context, const std::vector<std::string>& wanted) {
  std::vector<std::string> regional;
  std::vector<std::vector<std::string>> bare;
  for (const std::string& name : wanted) {
    if (is_bare(name))
      bare.push_back(names_for(name));
    else
      regional.push_back(name);
  }
  std::vector<std::string> taken = take(web_context, regional);
  auto covered = [&](const std::string& language) {
    return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return language_of(t) == language; });
  };
  for (std::size_t attempt = 0;; ++attempt) {
    std::vector<std::string> names = taken;
    for (const std::vector<std::string>& candidates : bare)
      if (attempt < candidates.size() && !covered(language_of(candidates.front())) &&
          std::find(names.begin(), names.end(), candidates[attempt]) == names.end())
        names.push_back(candidates[attempt]);
    if (names.size() == taken.size()) break;
    taken = take(web_context, names);
  }
  webkit_web_context_set_spell_checking_enabled(web_context, TRUE);
}

// The languages a web context is still to read dictionaries for, kept on the context.
constexpr const char* kPendingKey = "webshell-spelling-pending";

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  WebKitWebContext* web_context = webkit_web_view_get_context(view);
  std::unique_ptr<std::vector<std::string>> wanted(
      static_cast<std::vector<std::string>*>(g_object_steal_data(G_OBJECT(web_context), kPendingKey)));
  if (wanted) take_dictionaries(web_context, *wanted);
}

}  // namespace

void enable_spell_checking(WebKitWebContext* web_context, const Context& context) {
  g_object_set_data_full(G_OBJECT(web_context), kPendingKey, new std::vector<std::string>(wanted_languages(context)),
                         [](gpointer wanted) { delete static_cast<std::vector<std::string>*>(wanted); });
}

void read_dictionaries_after_first_load(WebKitWebView* view) {
  if (g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kPendingKey))
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace webshell
