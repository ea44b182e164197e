/*
 * Makes the document-start scripts from templates held in the program's GResource bundle. Each
 * template is fetched by its path and its @NAME@ marks are replaced from one map, so that the
 * three scripts agree on the names they share.
 */
#include "shell/channel/page_scripts.h"

#include <map>

#include "shell/core/json_text.h"
#include "shell/core/resources.h"

extern "C" GResource* webshell_channel_resources_get_resource(void);

namespace webshell {
namespace {

// Replaces each @NAME@ of the template with its value as a string literal, so that no
// character of a configured name can end the literal.
std::string filled(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [name, value] : values) {
    const std::string token = "@" + name + "@";
    const std::string literal = json_string_literal(value);
    // The search resumes behind the inserted literal, so a value that holds its own mark is not
    // replaced again without end.
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + literal.size()))
      text.replace(at, token.size(), literal);
  }
  return text;
}

// The event names derive from the prefix: "shop" gives "shop_call", "shop_reply" and "shop_event".
std::map<std::string, std::string> values_of(const PageApiNames& names) {
  return {{"PAGE_API_GLOBAL", names.global},
          {"CALL_EVENT", names.call_event()},
          {"REPLY_EVENT", names.reply_event()},
          {"EVENT_EVENT", names.event_event()},
          {"RELAY_HANDLER", kRelayHandler}};
}

std::string script(const char* path, const PageApiNames& names) {
  return filled(resource_text(webshell_channel_resources_get_resource(), path), values_of(names));
}

}  // namespace

std::string page_api_script(const PageApiNames& names) { return script("/webshell/channel/page-api.js", names); }
std::string domain_guard_script(const PageApiNames& names) {
  return script("/webshell/channel/domain-guard.js", names);
}
std::string relay_script(const PageApiNames& names) { return script("/webshell/channel/relay.js", names); }

}  // namespace webshell
