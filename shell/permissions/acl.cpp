/*
 * Decides whether a caller may run a command, by looking the command key up in a resolved table.
 * admit() refuses at once on a denied key, then filters the allowed row by origin, local or
 * remote, and by window or webview label. Remote origins go through pattern_matches(), which
 * compares the scheme, host and port of the parsed address; a parse failure counts as no match.
 * Nothing here keeps state between calls.
 */
#include "shell/permissions/acl.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/asset_origin.h"
#include "shell/core/url.h"

namespace webshell {
namespace {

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

// With "*.korvi.io", the host "a.b.korvi.io" leaves "a.b" in front of ".korvi.io" and matches.
// "korvi.io" is too short to have a label there, and "a..korvi.io" leaves "a.", whose last label
// is empty, so both fail.
bool host_matches(std::string_view pattern, std::string_view host) {
  if (!is_dns_name(host)) return false;
  if (pattern.substr(0, 2) == "*.") {
    const std::string_view domain = pattern.substr(1);  // ".korvi.io"
    if (host.size() <= domain.size() || host.substr(host.size() - domain.size()) != domain) return false;
    return is_label_sequence(host.substr(0, host.size() - domain.size()));
  }
  return host == pattern;
}

std::string lowered(const std::string& text) {
  g_autofree gchar* lower = g_ascii_strdown(text.c_str(), -1);
  return lower;
}

// A serialised address never has a backslash in its authority, so such an address is
// refused rather than read differently from the engine that shows it.
bool pattern_matches(const UrlPattern& pattern, const Result<UrlParts>& parsed) {
  if (!parsed) return false;
  const UrlParts& url = parsed.value();
  if (url.backslash_in_authority || !url.has_host) return false;
  if (url.scheme != lowered(pattern.scheme)) return false;
  if (!host_matches(lowered(pattern.host), url.host)) return false;
  if (pattern.port.empty()) return url.port == -1;
  // The port is compared as decimal text, so "8443" matches port 8443 while "08443" matches none.
  return url.port != -1 && std::to_string(url.port) == pattern.port;
}

bool label_matches(const std::vector<std::string>& patterns, const std::string& label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return g_pattern_match_simple(pattern.c_str(), label.c_str());
  });
}

}  // namespace

bool UrlPattern::matches(std::string_view url) const { return pattern_matches(*this, parse_url(url)); }

bool is_local_url(std::string_view url, std::string_view asset_scheme) {
  const Result<UrlParts> parsed = parse_url(url);
  if (!parsed) return false;
  const UrlParts& parts = parsed.value();
  return parts.scheme == lowered(std::string(asset_scheme)) && parts.has_host &&
         parts.host == kAssetHost && parts.port == -1;
}

std::vector<ResolvedEntry> admit(const ResolvedTable& table, std::string_view key, const Caller& caller) {
  const std::string name(key);
  // A row here refuses the command for every caller: the contexts and labels stored in it are not
  // looked at, and no allowed entry can win over it.
  if (table.denied.count(name)) return {};
  const auto row = table.allowed.find(name);
  if (row == table.allowed.end()) return {};
  std::vector<ResolvedEntry> selected;
  std::optional<Result<UrlParts>> url;  // parsed once, when a remote entry first needs it
  for (const ResolvedEntry& entry : row->second) {
    bool context_matches = false;
    if (entry.context.kind == ExecutionContext::Kind::local) {
      context_matches = caller.local;
    } else if (!caller.local) {
      // A failed parse is kept too, and then fails each remote entry in pattern_matches().
      if (!url) url = parse_url(caller.url);
      context_matches = pattern_matches(entry.context.pattern, *url);
    }
    if (!context_matches) continue;
    // One matching glob in either list is enough. An empty list matches nothing, so an entry with
    // both lists empty admits no call.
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
