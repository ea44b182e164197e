/*
 * Loads a message catalog per language and builds the texts a window shows from them.
 * Single-language methods take an index into languages_, which must be below count(), while lines
 * and joined walk the list in its order. The constructor fills that list and leaves at least one
 * entry in it; the other methods only read it.
 */
#include "shell/core/ui_texts.h"

#include <glib.h>

namespace webshell {
namespace {

constexpr const char* kFirstStrongIsolate = "\u2068";
constexpr const char* kPopDirectionalIsolate = "\u2069";
constexpr const char* kRightToLeftMark = "\u200F";

// The GNOME convention: a right-to-left language translates this message as "default:RTL".
constexpr const char* kDirectionMessage = N_("default:LTR");
// A language writes its digits as the translation of these ten.
constexpr const char* kDigitsMessage = N_("0123456789");

}  // namespace

// Reads the pattern once and only appends to the result, so a "%s" inside an argument is never
// filled in turn. With the arguments "a" and "b", "%2$s of %s" gives "b of a", because a numbered
// directive does not move `next`.
std::string fill_arguments(std::string_view pattern, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;  // the argument a plain "%s" takes
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A percent sign at the very end has no directive after it and is kept as text.
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    if (pattern[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::size_t at = i + 1, number = 0;
    while (at < pattern.size() && g_ascii_isdigit(pattern[at])) number = number * 10 + std::size_t(pattern[at++] - '0');
    // Digits are an argument number only when "$" follows them. "%5s" is neither form, so its "%"
    // is copied below and the rest follows as plain text.
    const bool positional = at > i + 1 && at < pattern.size() && pattern[at] == '$';
    if (positional) ++at;
    if (at < pattern.size() && pattern[at] == 's' && (positional || at == i + 1)) {
      // Numbers count from 1. For "%0$s" the subtraction wraps to the largest size_t, which fails
      // the range check, so nothing is added.
      const std::size_t index = positional ? number - 1 : next++;
      if (index < args.size()) out += args[index];
      i = at;
      continue;
    }
    out += pattern[i];
  }
  return out;
}

UiTexts::UiTexts(const Localization& localization) {
  for (const std::string& code : localization.languages) {
    g_autofree gchar* path = g_build_filename(localization.catalog_dir.c_str(), code.c_str(), "LC_MESSAGES",
                                              (localization.text_domain + ".mo").c_str(), nullptr);
    Result<MessageCatalog> catalog = MessageCatalog::load(path);
    if (!catalog) {
      g_warning("no texts in language %s: %s", code.c_str(), catalog.error().c_str());
      continue;
    }
    Language language{code, false, std::move(catalog).value()};
    const std::string* direction = language.catalog.find(kDirectionMessage);
    language.right_to_left = direction && *direction == "default:RTL";
    languages_.push_back(std::move(language));
  }
  // The empty catalog makes text() fall back to the msgids, and index 0 stays valid.
  if (languages_.empty()) languages_.push_back({"en", false, {}});
}

std::string UiTexts::text(std::size_t index, std::string_view msgid, std::string_view context) const {
  const std::string* found = languages_[index].catalog.find(msgid, context);
  return found ? *found : std::string(msgid);
}

std::string UiTexts::format(std::size_t index, std::string_view msgid,
                            std::initializer_list<std::string_view> args) const {
  std::vector<std::string> filled;
  for (std::string_view arg : args)
    filled.push_back(languages_[index].right_to_left
                         ? kFirstStrongIsolate + std::string(arg) + kPopDirectionalIsolate
                         : std::string(arg));
  return fill_arguments(text(index, msgid), filled);
}

std::string UiTexts::digits(std::size_t index, std::string_view text) const {
  const std::string own = this->text(index, kDigitsMessage);
  // Stepping by character needs valid UTF-8, and the lookup by digit needs exactly ten glyphs;
  // with any other translation the text keeps its ASCII digits.
  if (!g_utf8_validate(own.data(), gssize(own.size()), nullptr) || g_utf8_strlen(own.c_str(), -1) != 10) return std::string(text);
  std::vector<std::string> glyphs;
  for (const char* at = own.c_str(); *at; at = g_utf8_next_char(at)) glyphs.emplace_back(at, g_utf8_next_char(at) - at);
  std::string out;
  // The digit's value picks the glyph: '7' takes glyphs[7], which may be several bytes long. Other
  // bytes pass through unchanged.
  for (char c : text) out += g_ascii_isdigit(c) ? glyphs[std::size_t(c - '0')] : std::string(1, c);
  return out;
}

std::string UiTexts::line(std::size_t index, std::string text) const {
  return languages_[index].right_to_left ? kRightToLeftMark + std::move(text) : text;
}

std::string UiTexts::lines(const std::function<std::string(std::size_t)>& wording, std::size_t first) const {
  std::string out;
  for (std::size_t i = first; i < languages_.size(); ++i) {
    if (i > first) out += '\n';
    out += line(i, wording(i));
  }
  return out;
}

std::string UiTexts::joined(std::string_view msgid, std::string_view separator) const {
  std::string out;
  for (std::size_t i = 0; i < languages_.size(); ++i) {
    if (i) out.append(separator);
    out += text(i, msgid);
  }
  return out;
}

}  // namespace webshell
