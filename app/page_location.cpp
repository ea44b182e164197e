#include "app/page_location.h"

#include <cstring>
#include <string>

#include "shell/core/url.h"

namespace korvi::app {
namespace {

// Parses an absolute URL; the failure names what is wrong with it.
webshell::Result<std::string> parse_absolute_url(const std::string& address) {
  const size_t scheme_end = address.find_first_of(":/?#");
  if (scheme_end == std::string::npos || address[scheme_end] != ':') {
    return webshell::Failure{"relative URL without a base"};
  }
  webshell::Result<webshell::UrlParts> parsed = webshell::parse_url(address);
  if (!parsed) return webshell::Failure{parsed.error()};
  const std::string& scheme = parsed.value().scheme;
  const std::string& host = parsed.value().host;
  if (scheme == "http" || scheme == "https") {
    if (host.empty()) return webshell::Failure{"empty host"};
    // GUri lets through hosts that a browser's URL parser refuses; refuse them here too.
    const bool ipv6 = host.find(':') != std::string::npos;
    for (unsigned char c : host) {
      if (!ipv6 && (c <= 0x20 || c == 0x7F || std::strchr("#%/<>?@[\\]^|", c)))
        return webshell::Failure{"invalid domain character"};
    }
  }
  return address;
}

}  // namespace

webshell::Result<webshell::PageLocation> choose_page_location(std::string_view panel_address) {
  if (panel_address.substr(0, 4) != "http") return webshell::PageLocation::local("index.html");
  webshell::Result<std::string> url = parse_absolute_url(std::string(panel_address));
  if (!url) return webshell::Failure{url.error()};
  return webshell::PageLocation::remote(std::move(url).value());
}

}  // namespace korvi::app
