// A compiled gettext catalog (.mo file) held in memory, looked up without touching the
// process locale: each window shows its texts in several languages at once, which the
// locale-bound gettext functions cannot do.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

#include "shell/core/result.h"

namespace webshell {

class MessageCatalog {
 public:
  // Reads the catalog at `path`; a missing, short or malformed file is a failure.
  static Result<MessageCatalog> load(const std::string& path);
  // Parses catalog bytes as msgfmt writes them (either byte order).
  static Result<MessageCatalog> parse(std::string_view bytes);

  // The translation of `msgid` (in `context` when not empty), or null when there is none.
  // Plural entries answer with their first form.
  const std::string* find(std::string_view msgid, std::string_view context = {}) const;

 private:
  std::unordered_map<std::string, std::string> messages_;
};

}  // namespace webshell
