#include "shell/browser/navigation/platform_sites.h"

#include <string>

#include "shell/core/asset_origin.h"
#include "shell/core/url.h"

namespace webshell {
namespace {

bool admitted(const ResolvedTable& table, std::string_view label, std::string_view url) {
  const Caller caller{is_local_url(url, kAssetScheme), std::string(url), std::string(label), std::string(label)};
  for (const auto& [key, entries] : table.allowed)
    if (!admit(table, key, caller).empty()) return true;
  return false;
}

}  // namespace

bool leaves_for_browser(const ResolvedTable& table, std::string_view label, std::string_view target,
                        std::string_view shown) {
  const Result<UrlParts> parsed = parse_url(target);
  if (!parsed) return false;
  const UrlParts& parts = parsed.value();
  if ((parts.scheme != "http" && parts.scheme != "https") || parts.host.empty()) return false;
  // A host that browsers and the parser would read differently is no site of the window's.
  if (parts.backslash_in_authority) return true;
  // The site the window is on keeps its own links (a sign-in page's "forgot password"), on
  // any port or scheme: the window went there by the page's own navigation.
  if (const Result<UrlParts> here = parse_url(shown); here && here.value().host == parts.host) return false;
  return !admitted(table, label, target);
}

}  // namespace webshell
