#include "shell/core/url.h"

#include <glib.h>

#include <optional>

namespace webshell {
namespace {

std::string lowered(const char* text) {
  g_autofree gchar* lower = g_ascii_strdown(text, -1);
  return lower;
}

bool has_backslash_in_authority(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return false;
  const std::string_view rest = url.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#")).find('\\') != std::string_view::npos;
}

// The host as the address writes it, when it has percent-escapes: GUri decodes them, while
// the engine keeps them in the host of an address of its own scheme (app://local%68ost/ has
// the origin app://local%68ost), and judging the decoded host would judge another host than
// the one the engine shows.
std::optional<std::string> written_host(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return std::nullopt;
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  const size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority.front() == '[') return std::nullopt;
  const std::string_view host = authority.substr(0, authority.rfind(':'));
  if (host.find('%') == std::string_view::npos) return std::nullopt;
  return std::string(host);
}

}  // namespace

int default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

Result<UrlParts> parse_url(std::string_view url) {
  if (url.find('\0') != std::string_view::npos) return Failure{"address with a NUL character"};
  const std::string text(url);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) return Failure{error ? error->message : "not an absolute address"};
  UrlParts parts;
  parts.scheme = lowered(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  parts.has_host = host != nullptr;
  if (host) parts.host = lowered(written_host(url).value_or(host).c_str());
  const int port = g_uri_get_port(uri);
  parts.port = port == default_port(parts.scheme) ? -1 : port;
  parts.path = g_uri_get_path(uri);
  parts.backslash_in_authority = has_backslash_in_authority(url);
  return parts;
}

}  // namespace webshell
