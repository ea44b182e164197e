// The product's resolved permission table against arbitrary page addresses. Whatever the
// address, a call may only be admitted for the local app://localhost origin or for an https
// origin on the application host or a subdomain of the platform's domain, on the default
// port, and only in the window `main`. The origin is worked out here by a small parser of
// its own, written after the URL standard's reading of special URLs and sharing nothing
// with the GUri-based matcher, so that the two must agree on every address admitted.
#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_context.h"
#include "shell/permissions/acl.h"
#include "shell/core/asset_origin.h"

namespace {

constexpr std::string_view kAppHost = "app.korvi.io";
constexpr std::string_view kDomainSuffix = ".korvi.io";

void check(bool condition, const char* what, std::string_view url) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\nurl: %.*s\n", what, static_cast<int>(url.size()), url.data());
    std::abort();
  }
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lower(c);
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string percent_decoded(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

struct Origin {
  std::string scheme;
  std::string host;
  std::optional<unsigned long> port;  // none: no port given
};

// Scheme, host and port as a browser reads them: leading and trailing C0 controls and
// blanks dropped, tabs and line breaks removed anywhere; for https any run of "/" or "\"
// after the scheme, the authority ending at "/", "\", "?" or "#", user information up to the
// last "@", the port after the last ":". Nothing when the address is not well formed.
std::optional<Origin> origin_of(std::string_view url) {
  while (!url.empty() && static_cast<unsigned char>(url.front()) <= 0x20) url.remove_prefix(1);
  while (!url.empty() && static_cast<unsigned char>(url.back()) <= 0x20) url.remove_suffix(1);
  std::string text;
  for (const char c : url)
    if (c != '\t' && c != '\n' && c != '\r') text.push_back(c);

  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  for (std::size_t i = 0; i < colon; ++i) {
    const char c = text[i];
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!alpha && !(i > 0 && other)) return std::nullopt;
  }
  Origin origin;
  origin.scheme = lowered(std::string_view(text).substr(0, colon));
  const bool special = origin.scheme == "https" || origin.scheme == "http";
  std::string_view rest = std::string_view(text).substr(colon + 1);
  if (special) {
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
  } else {
    if (rest.substr(0, 2) != "//") return std::nullopt;
    rest.remove_prefix(2);
  }
  const std::size_t authority_end = rest.find_first_of(special ? "/\\?#" : "/?#");
  std::string_view authority = rest.substr(0, authority_end);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  std::string_view host = authority;
  const std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    const std::string_view port = authority.substr(port_colon + 1);
    if (!port.empty()) {
      unsigned long value = 0;
      for (const char c : port) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) return std::nullopt;
      }
      origin.port = value;
    }
  }
  std::string decoded = percent_decoded(host);
  bool ascii = true;
  for (const char c : decoded) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (!ascii) {
    // Internationalised names are mapped to their ASCII form first, as every URL parser must.
    gchar* mapped = g_hostname_to_ascii(decoded.c_str());
    if (!mapped) return std::nullopt;
    decoded = mapped;
    g_free(mapped);
  }
  origin.host = special ? lowered(decoded) : decoded;
  return origin;
}

bool is_label_sequence(std::string_view text) {
  if (text.empty()) return false;
  std::size_t label = 0;
  for (const char c : text) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool name_char = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!name_char) return false;
    ++label;
  }
  return label > 0;
}

bool admissible_remote(std::string_view url) {
  const std::optional<Origin> origin = origin_of(url);
  if (!origin || origin->scheme != "https") return false;
  if (origin->port && *origin->port != 443) return false;
  const std::string& host = origin->host;
  if (host == kAppHost) return true;
  return host.size() > kDomainSuffix.size() &&
         std::string_view(host).substr(host.size() - kDomainSuffix.size()) == kDomainSuffix &&
         is_label_sequence(std::string_view(host).substr(0, host.size() - kDomainSuffix.size()));
}

bool is_local_origin(std::string_view url) {
  const std::optional<Origin> origin = origin_of(url);
  return origin && origin->scheme == webshell::kAssetScheme && lowered(origin->host) == "localhost" && !origin->port;
}

struct Fixture {
  webshell::ResolvedTable table;
  std::vector<webshell::UrlPattern> remote_patterns;  // those of the row of tts_speak
};

const Fixture& fixture() {
  static const Fixture fixture = [] {
    Fixture f;
    f.table = korvi::config::build_app_context(korvi::config::product_context_options()).acl;
    for (const webshell::ResolvedEntry& entry : f.table.allowed.at("tts_speak"))
      if (entry.context.kind == webshell::ExecutionContext::Kind::remote)
        f.remote_patterns.push_back(entry.context.pattern);
    return f;
  }();
  return fixture;
}

const char* const kKeys[] = {"tts_speak",          "tts_available",        "tts_stop",
                             "korvi_update_begin", "korvi_update_chunk",   "korvi_update_install",
                             "plugin:event|listen", "plugin:window|close", "TTS_SPEAK"};
const char* const kLabels[] = {"main", "Main", "main2", ""};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fixture();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string key = kKeys[(data[0] & 0x0F) % (sizeof kKeys / sizeof kKeys[0])];
  const std::string label = kLabels[(data[0] >> 4) % (sizeof kLabels / sizeof kLabels[0])];
  const std::string_view url(reinterpret_cast<const char*>(data + 1), size - 1);
  const Fixture& f = fixture();

  bool pattern_match = false;
  for (const webshell::UrlPattern& pattern : f.remote_patterns) {
    const bool matches = pattern.matches(url);
    check(!matches || admissible_remote(url), "a pattern matches only the platform's https origins", url);
    pattern_match = pattern_match || matches;
  }

  const bool local = webshell::is_local_url(url, webshell::kAssetScheme);
  check(!local || is_local_origin(url), "only app://localhost is the local origin", url);

  const webshell::Caller caller{local, std::string(url), label, label};
  const std::vector<webshell::ResolvedEntry> admitted = webshell::admit(f.table, key, caller);
  if (admitted.empty()) return 0;
  check(label == "main", "only the window main is admitted", url);
  check(key != "plugin:window|close" && key != "TTS_SPEAK", "only keys of the table are admitted", url);
  if (local)
    check(is_local_origin(url), "a local admission is app://localhost", url);
  else
    check(pattern_match && admissible_remote(url), "a remote admission is a platform https origin", url);
  return 0;
}
