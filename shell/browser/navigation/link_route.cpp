/*
 * Sorts addresses by scheme against two fixed lists, and separately decides which ones a browser
 * may get. The two answers differ: about: and data: addresses load in the view, yet
 * opens_in_default_browser turns them down.
 */
#include "shell/browser/navigation/link_route.h"

#include <glib.h>

#include <array>
#include <string>

#include "shell/core/asset_origin.h"
#include "shell/core/url.h"

namespace webshell {
namespace {

constexpr std::array<std::string_view, 6> kViewSchemes{"http", "https", kAssetScheme, "about", "data", "blob"};
constexpr std::array<std::string_view, 4> kDesktopSchemes{"mailto", "tel", "sms", "geo"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view scheme) {
  for (std::string_view entry : list)
    if (entry == scheme) return true;
  return false;
}

std::string scheme_of(std::string_view uri) {
  // The view need not end in a null byte, which GLib's parser requires, hence the copy.
  const std::string text(uri);
  const char* scheme = g_uri_peek_scheme(text.c_str());  // interned, lower-cased, or null
  return scheme ? scheme : "";
}

}  // namespace

LinkRoute link_route(std::string_view uri) {
  const std::string scheme = scheme_of(uri);
  // Text without a valid scheme, such as a bare "page.html", is refused rather than treated as
  // relative.
  if (scheme.empty()) return LinkRoute::refused;
  if (listed(kViewSchemes, scheme)) return LinkRoute::view;
  if (listed(kDesktopSchemes, scheme)) return LinkRoute::desktop;
  return LinkRoute::refused;
}

bool opens_in_default_browser(std::string_view uri) {
  const Result<UrlParts> parsed = parse_url(uri);
  if (!parsed) return false;
  const UrlParts& parts = parsed.value();
  return (parts.scheme == "http" || parts.scheme == "https") && !parts.host.empty();
}

}  // namespace webshell
