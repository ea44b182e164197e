// Permission manifests and capabilities, and their resolution into the table the
// permission engine checks against.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "shell/permissions/acl.h"
#include "shell/core/result.h"

namespace webshell {

struct PermissionRecord {
  std::string identifier;             // "allow-tts-speak"
  std::vector<std::string> allow;     // command names the permission allows
  std::vector<std::string> deny;      // command names the permission denies
};

struct PermissionSet {
  std::string identifier;                 // "default"
  std::vector<std::string> permissions;   // references, local ("x") or qualified ("core:app:default")
};

struct Manifest {
  std::string key;  // "__app-acl__", "core", "core:app", ...
  std::vector<PermissionRecord> permissions;
  std::vector<PermissionSet> sets;
};

struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<UrlPattern> remote_urls;
  std::vector<std::string> permissions;  // "core:default", "allow-tts-speak", ...
};

// The key under which the application's own commands are registered.
inline constexpr const char* kAppManifestKey = "__app-acl__";

// Allow and deny permission records for one command: "allow-" / "deny-" and the name with
// hyphens for underscores.
std::vector<PermissionRecord> command_permissions(const std::string& command);

// Resolves capabilities against the manifests. A permission without a "prefix:" refers to
// the application manifest; "core:default" and "core:<group>:default" to the shell's sets.
// An unknown reference is a failure.
Result<ResolvedTable> resolve_capabilities(const std::vector<Manifest>& manifests,
                                           const std::vector<Capability>& capabilities);

}  // namespace webshell
