// The permission engine: which page, in which window, may call which command.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// A URL pattern, read as the URL Pattern standard reads a pattern that fixes the scheme,
// the host and the port and leaves path, query and fragment out (they match anything).
struct UrlPattern {
  std::string scheme;  // e.g. "https"
  std::string host;    // an exact host, or "*." followed by a domain: any subdomain at any depth
  std::string port;    // empty: only the scheme's default port; otherwise that port number

  bool matches(std::string_view url) const;
};

struct ExecutionContext {
  enum class Kind { local, remote };
  Kind kind = Kind::local;
  UrlPattern pattern;  // remote only

  static ExecutionContext local() { return {}; }
  static ExecutionContext remote(UrlPattern pattern) { return {Kind::remote, std::move(pattern)}; }
};

struct ResolvedEntry {
  ExecutionContext context;
  std::vector<std::string> window_patterns;   // globs
  std::vector<std::string> webview_patterns;  // globs
};

// Command key ("tts_speak", "plugin:event|listen") to the contexts that may call it.
struct ResolvedTable {
  std::map<std::string, std::vector<ResolvedEntry>> allowed;
  std::map<std::string, std::vector<ResolvedEntry>> denied;
};

// Who is calling: the calling document's own address (as the engine normalised it) and
// whether that address is on the application's embedded-asset origin.
struct Caller {
  bool local = false;
  std::string url;
  std::string window_label;
  std::string webview_label;
};

// The local origin: the embedded-asset scheme with the host "localhost".
bool is_local_url(std::string_view url, std::string_view asset_scheme);

// The entries that admit the call; empty when the call is refused.
std::vector<ResolvedEntry> admit(const ResolvedTable& table, std::string_view key, const Caller& caller);

// "Command {key} not allowed by ACL"
std::string refusal_text(std::string_view key);
// "Command {key} not found"
std::string not_found_text(std::string_view key);

}  // namespace webshell
