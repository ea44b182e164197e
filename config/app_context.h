// The application context handed to the shell at assembly: identity, settings, security
// policy, package information, window icon, the embedded placeholder page, the permission
// data and the page API script. Everything is fixed at build time.
#pragma once

#include <string>
#include <vector>

#include "shell/permissions/acl.h"
#include "shell/runtime/context.h"
#include "shell/permissions/permissions.h"

namespace korvi::config {

struct ContextOptions {
  std::string app_host;         // admitted exactly
  std::string platform_domain;  // every subdomain of it is admitted, the bare domain is not
  // Admitted after the two platform patterns. Only test programs use this, to admit a
  // loopback origin; the product passes none.
  std::vector<webshell::UrlPattern> test_only_remote_patterns;
};

// The options the product runs with: the build-time application host and domain.
ContextOptions product_context_options();

// The parts of the configuration that describe the application and its packages without
// changing what the running shell does: kept here, out of the context the shell reads.
struct ProductRecord {
  std::vector<std::string> icon_list;  // the packaged icon files, relative to config/
  std::string authors;
  std::string description;
  std::string internal_name;
  bool register_application_id = false;  // every start is an instance of its own
  bool freeze_prototype = false;         // pages may extend Object.prototype
};
ProductRecord product_record();

// The names of the page API in the panel's documents: window.__KORVI_SHELL__ and its
// "__korvi_shell_*" DOM events.
webshell::PageApiNames page_api_names();

// The names of the command table's six commands, in byte order.
std::vector<std::string> app_command_names();

// The application's own permission manifest: an allow and a deny record per command,
// ordered by the bytes of their identifiers, with no default set.
webshell::Manifest app_manifest();

// Every permission manifest: the application's first, then the shell's. Resolved into the
// context's table.
std::vector<webshell::Manifest> permission_manifests();

// The one capability: window `main`, the local page and the platform's origins, granted the
// shell's default facilities and the permission the command table names for each command.
webshell::Capability app_capability(const ContextOptions& options);

// Builds the whole context. A fault here (the permission data failing to resolve, a
// malformed embedded icon) is a programming error: it is reported on standard error and the
// process aborts.
webshell::Context build_app_context(const ContextOptions& options);

}  // namespace korvi::config
