// Absolute addresses read once into the parts that the shell's decisions look at. Every
// place that judges an address (permissions, links, retries, the asset scheme, the page
// address) reads it through here, so they all read it the same way.
#pragma once

#include <string>
#include <string_view>

#include "shell/core/result.h"

namespace webshell {

struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case, percent-escapes kept as written; empty when the address has none
  bool has_host = false;
  int port = -1;       // -1: none, or the scheme's default port written out
  std::string path;
  // A browser ends the authority of an address at a backslash as well; RFC 3986, and GUri
  // with it, do not. Callers that judge origins refuse such an address.
  bool backslash_in_authority = false;
};

// Fails, with the parser's description, for text that is not an absolute address, and for
// text with a NUL inside (GUri would read only the part before it).
Result<UrlParts> parse_url(std::string_view url);

// 80 for http and ws, 443 for https and wss, 21 for ftp; -1 otherwise.
int default_port(std::string_view scheme);

}  // namespace webshell
