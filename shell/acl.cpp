#include "shell/acl.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace webshell {
namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

UriPtr parse_absolute(std::string_view url) {
  // GUri reads a C string; an embedded NUL would hide the rest of the address from it.
  if (url.find('\0') != std::string_view::npos) return nullptr;
  const std::string text(url);
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
}

int default_port(const std::string& scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

// The port, with the scheme's default port written out ("https://h:443/") counting as none,
// as a URL parser normalises it.
int effective_port(GUri* uri, const std::string& scheme) {
  const int port = g_uri_get_port(uri);
  return port == default_port(scheme) ? -1 : port;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// Only plain DNS names take part in host matching: letters, digits, hyphens and dots.
bool is_dns_name(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return g_ascii_isalnum(c) || c == '-' || c == '.';
  });
}

// One or more non-empty labels.
bool is_label_sequence(std::string_view text) {
  if (text.empty()) return false;
  size_t start = 0;
  while (true) {
    const size_t dot = text.find('.', start);
    const size_t end = dot == std::string_view::npos ? text.size() : dot;
    if (end == start) return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool host_matches(std::string_view pattern, std::string_view host) {
  if (!is_dns_name(host)) return false;
  if (pattern.substr(0, 2) == "*.") {
    const std::string_view domain = pattern.substr(1);  // ".korvi.io"
    if (host.size() <= domain.size() || host.substr(host.size() - domain.size()) != domain) return false;
    return is_label_sequence(host.substr(0, host.size() - domain.size()));
  }
  return host == pattern;
}

// A browser ends the authority of an http(s) address at a backslash as well; RFC 3986, and
// GUri with it, do not: "https://evil.example\@app.korvi.io/" is on evil.example for the
// one and on app.korvi.io for the other. A serialised address never has one there, so such
// an address is refused rather than read differently from the engine that shows it.
bool backslash_in_authority(std::string_view url) {
  const size_t colon = url.find(':');
  if (colon == std::string_view::npos || url.substr(colon + 1, 2) != "//") return false;
  const std::string_view rest = url.substr(colon + 3);
  return rest.substr(0, rest.find_first_of("/?#")).find('\\') != std::string_view::npos;
}

// The parts of an absolute address that patterns look at, read once per address.
struct UrlParts {
  std::string scheme;  // lower case
  std::string host;    // lower case; empty when the address has none
  bool has_host = false;
  int port = -1;                         // -1: none, or the scheme's default port
  bool backslash_in_authority = false;
};

std::optional<UrlParts> parse_parts(std::string_view url) {
  UriPtr uri = parse_absolute(url);
  if (!uri) return std::nullopt;
  UrlParts parts;
  parts.scheme = ascii_lower(g_uri_get_scheme(uri.get()));
  const char* host = g_uri_get_host(uri.get());
  parts.has_host = host != nullptr;
  if (host) parts.host = ascii_lower(host);
  parts.port = effective_port(uri.get(), parts.scheme);
  parts.backslash_in_authority = backslash_in_authority(url);
  return parts;
}

bool pattern_matches(const UrlPattern& pattern, const std::optional<UrlParts>& url) {
  if (!url || url->backslash_in_authority || !url->has_host) return false;
  if (url->scheme != ascii_lower(pattern.scheme)) return false;
  if (!host_matches(ascii_lower(pattern.host), url->host)) return false;
  if (pattern.port.empty()) return url->port == -1;
  return url->port != -1 && std::to_string(url->port) == pattern.port;
}

bool label_matches(const std::vector<std::string>& patterns, const std::string& label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return g_pattern_match_simple(pattern.c_str(), label.c_str());
  });
}

}  // namespace

bool UrlPattern::matches(std::string_view url) const { return pattern_matches(*this, parse_parts(url)); }

bool is_local_url(std::string_view url, std::string_view asset_scheme) {
  const std::optional<UrlParts> parts = parse_parts(url);
  return parts && parts->scheme == ascii_lower(asset_scheme) && parts->has_host && parts->host == "localhost" &&
         parts->port == -1;
}

std::vector<ResolvedEntry> admit(const ResolvedTable& table, std::string_view key, const Caller& caller) {
  const std::string name(key);
  if (table.denied.count(name)) return {};
  const auto row = table.allowed.find(name);
  if (row == table.allowed.end()) return {};
  std::vector<ResolvedEntry> selected;
  std::optional<std::optional<UrlParts>> url;  // parsed once, when a remote entry first needs it
  for (const ResolvedEntry& entry : row->second) {
    bool context_matches = false;
    if (entry.context.kind == ExecutionContext::Kind::local) {
      context_matches = caller.local;
    } else if (!caller.local) {
      if (!url) url = parse_parts(caller.url);
      context_matches = pattern_matches(entry.context.pattern, *url);
    }
    if (!context_matches) continue;
    if (label_matches(entry.webview_patterns, caller.webview_label) ||
        label_matches(entry.window_patterns, caller.window_label)) {
      selected.push_back(entry);
    }
  }
  return selected;
}

std::string refusal_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }
std::string not_found_text(std::string_view key) { return "Command " + std::string(key) + " not found"; }

}  // namespace webshell
