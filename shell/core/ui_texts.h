// The texts the shell shows its users, as gettext messages: English msgids in the code,
// translations in the application's catalogs. A window shows each text in every language
// the application names, in its order (one reader may not read the first).
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "shell/core/message_catalog.h"

// Marks a message for the catalog template (xgettext --keyword=N_).
#define N_(text) text

namespace webshell {

struct Localization {
  std::string text_domain;             // names the catalogs
  std::string catalog_dir;             // holds <language>/LC_MESSAGES/<text_domain>.mo
  std::vector<std::string> languages;  // the languages texts are shown in, first first
  // What pages are asked for after the user's own languages ("fa-IR", "fa", "en").
  std::vector<std::string> page_languages{};
};

class UiTexts {
 public:
  struct Language {
    std::string code;
    bool right_to_left = false;
    MessageCatalog catalog;
  };

  // Loads the catalog of each language. A language without a readable catalog is left out
  // (with a warning), so no text is shown twice in English; with none left the msgids are
  // shown as they are.
  explicit UiTexts(const Localization& localization);

  std::size_t count() const { return languages_.size(); }
  const Language& language(std::size_t index) const { return languages_[index]; }

  // `msgid` in language `index`, or `msgid` itself where the catalog has no translation.
  std::string text(std::size_t index, std::string_view msgid, std::string_view context = {}) const;
  // The translated `msgid` with its "%s" and "%N$s" filled from `args` ("%%" is a percent
  // sign). In a right-to-left language each argument is isolated, so that a Latin name
  // keeps its own direction and does not carry the sentence's punctuation away.
  std::string format(std::size_t index, std::string_view msgid, std::initializer_list<std::string_view> args) const;
  // `text` written with the digits of language `index`.
  std::string digits(std::size_t index, std::string_view text) const;
  // A line of plain text (not HTML) in language `index`: a right-to-left one starts with a
  // right-to-left mark, so it reads from the right even when it begins with a Latin name.
  std::string line(std::size_t index, std::string text) const;
  // A line of plain text per language, from `wording(index)`, one under the other.
  std::string lines(const std::function<std::string(std::size_t index)>& wording, std::size_t first = 0) const;
  // `msgid` in every language, joined by `separator` ("Deny" -> "Refuser · Deny").
  std::string joined(std::string_view msgid, std::string_view separator) const;

 private:
  std::vector<Language> languages_;
};

// Fills "%s", "%N$s" and "%%" of `pattern` from `args`; an unknown or missing argument
// becomes nothing. Catalog texts are data, never printf formats.
std::string fill_arguments(std::string_view pattern, const std::vector<std::string>& args);

}  // namespace webshell
