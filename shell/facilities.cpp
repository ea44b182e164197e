/*
 * Builds the permission manifests of the built-in facilities: each group gets an allow and a deny
 * permission per command, and "core" gathers the groups' default sets.
 */
#include "shell/facilities.h"

#include <string>
#include <utility>

namespace webshell {
namespace {

// A facility group whose default set grants every command it lists.
Manifest group(const std::string& name, const std::vector<std::string>& commands) {
  Manifest manifest{"core:" + name, {}, {}};
  PermissionSet defaults{"default", {}};
  for (const std::string& command : commands) {
    std::string slug = command;
    for (char& c : slug)
      if (c == '_') c = '-';
    // The key keeps the command's underscores, since calls are looked up by that spelling; only
    // the permission names use dashes. "emit_to" in "event" gives "allow-emit-to" for the key
    // "plugin:event|emit_to".
    const std::string key = "plugin:" + name + "|" + command;
    manifest.permissions.push_back({"allow-" + slug, {key}, {}});
    manifest.permissions.push_back({"deny-" + slug, {}, {key}});
    defaults.permissions.push_back("allow-" + slug);
  }
  manifest.sets.push_back(std::move(defaults));
  return manifest;
}

}  // namespace

std::vector<Manifest> shell_manifests() {
  std::vector<Manifest> manifests = {
      group("path", {}),
      group("event", {"emit", "emit_to", "listen", "unlisten"}),
      group("window", {}),
      group("webview", {}),
      group("app", {"name", "version", "identifier"}),
      group("image", {}),
      group("resources", {}),
      group("menu", {}),
      group("tray", {}),
  };
  Manifest core{"core", {}, {{"default", {}}}};
  // These names must match the groups above, as each entry refers to the "default" set of the
  // manifest "core:<name>". Groups without commands still get that set, only empty.
  for (const char* name : {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"})
    core.sets[0].permissions.push_back(std::string("core:") + name + ":default");
  manifests.insert(manifests.begin(), std::move(core));
  return manifests;
}

}  // namespace webshell
