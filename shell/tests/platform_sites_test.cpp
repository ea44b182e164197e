#include <gtest/gtest.h>

#include <string>

#include "shell/browser/navigation/platform_sites.h"
#include "shell/channel/facilities.h"
#include "shell/permissions/permissions.h"

namespace {

// A table like an application's: its host and the subdomains of its domain, over https on
// the default port, in the window "main".
webshell::ResolvedTable platform_table() {
  std::vector<webshell::Manifest> manifests = webshell::shell_manifests();
  manifests.push_back({webshell::kAppManifestKey, webshell::command_permissions("do_it"), {}});
  const webshell::Capability capability{
      {"main"}, {}, true, {{"https", "app.example.org", ""}, {"https", "*.example.org", ""}}, {"allow-do-it"}};
  auto table = webshell::resolve_capabilities(manifests, {capability});
  EXPECT_TRUE(table.ok()) << table.error();
  return table.ok() ? table.value() : webshell::ResolvedTable{};
}

TEST(PlatformSites, LinksLeaveForTheBrowserOnlyToSitesTheWindowDoesNotCountAsItsOwn) {
  const webshell::ResolvedTable table = platform_table();
  const std::string panel = "https://app.example.org/panel";
  struct Case {
    const char* target;
    const char* shown;
    const char* label;
    bool leaves;
  };
  for (const Case& c : {
           Case{"https://other.example/", panel.c_str(), "main", true},
           Case{"https://other.example/a?b=c#d", panel.c_str(), "main", true},
           Case{"http://other.example:8080/", panel.c_str(), "main", true},
           // The application's own sites, as the table admits them.
           Case{"https://app.example.org/elsewhere", panel.c_str(), "main", false},
           Case{"https://tenant.example.org/", panel.c_str(), "main", false},
           Case{"https://deep.tenant.example.org/x", panel.c_str(), "main", false},
           // The table admits https on the default port only, and not the domain itself.
           Case{"http://tenant.example.org/", panel.c_str(), "main", true},
           Case{"https://tenant.example.org:8443/", panel.c_str(), "main", true},
           Case{"https://example.org/", panel.c_str(), "main", true},
           Case{"https://example.org.other.example/", panel.c_str(), "main", true},
           // In a window the table does not name, nothing is the application's.
           Case{"https://tenant.example.org/", panel.c_str(), "second", true},
           // The host the window is on keeps its links, on any port (a sign-in page).
           Case{"https://login.idp.example/forgot", "https://login.idp.example/sign-in", "main", false},
           Case{"http://login.idp.example:81/", "https://login.idp.example/sign-in", "main", false},
           Case{"https://idp.example/", "https://login.idp.example/sign-in", "main", true},
           // Not web addresses: other rules judge them.
           Case{"mailto:a@other.example", panel.c_str(), "main", false},
           Case{"about:blank", panel.c_str(), "main", false},
           Case{"app://localhost/index.html", panel.c_str(), "main", false},
           Case{"data:text/html,x", panel.c_str(), "main", false},
           Case{"not an address", panel.c_str(), "main", false},
           // A window with no address yet.
           Case{"https://other.example/", "", "main", true},
           Case{"https://tenant.example.org/", "", "main", false},
       }) {
    EXPECT_EQ(webshell::leaves_for_browser(table, c.label, c.target, c.shown), c.leaves)
        << c.target << " from " << c.shown << " in " << c.label;
  }
}

}  // namespace
