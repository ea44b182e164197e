/*
 * Turns capabilities, which name permissions, into the table of commands that admit() checks. For
 * each capability, expand() follows references through manifests and nested sets and gathers plain
 * command names; add_entries() then files each name under allowed or denied with the capability's
 * contexts and labels. The first reference that cannot be resolved ends the work with a failure,
 * so no partial table is returned.
 */
#include "shell/permissions/permissions.h"

#include <algorithm>
#include <functional>

namespace webshell {
namespace {

const Manifest* find_manifest(const std::vector<Manifest>& manifests, const std::string& key) {
  for (const Manifest& manifest : manifests)
    if (manifest.key == key) return &manifest;
  return nullptr;
}

// Splits "core:app:default" into manifest "core:app" and name "default"; a bare name
// belongs to the application manifest.
std::pair<std::string, std::string> split_reference(const std::string& reference) {
  const size_t colon = reference.rfind(':');
  if (colon == std::string::npos) return {kAppManifestKey, reference};
  return {reference.substr(0, colon), reference.substr(colon + 1)};
}

struct Expansion {
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

// Appends to `out` and recurses for sets. On failure `out` may still hold commands gathered
// earlier, so the caller must drop it.
Status expand(const std::vector<Manifest>& manifests, const std::string& reference, Expansion& out, int depth) {
  // Also ends sets that refer to each other: the first reference has depth 0, so depth 17 is the
  // first refused.
  if (depth > 16) return Failure{"permission sets nest too deeply at " + reference};
  auto [key, name] = split_reference(reference);
  const Manifest* manifest = find_manifest(manifests, key);
  if (!manifest) return Failure{"unknown permission " + reference};
  // Records are searched before sets, so a record hides a set with the same identifier.
  for (const PermissionRecord& record : manifest->permissions) {
    if (record.identifier != name) continue;
    out.allow.insert(out.allow.end(), record.allow.begin(), record.allow.end());
    out.deny.insert(out.deny.end(), record.deny.begin(), record.deny.end());
    return {};
  }
  for (const PermissionSet& set : manifest->sets) {
    if (set.identifier != name) continue;
    // In manifest "core:app" a member "allow-x" becomes "core:app:allow-x"; in the application
    // manifest it stays bare, and split_reference() supplies the key.
    for (const std::string& member : set.permissions) {
      // Members are qualified by the set's manifest unless they carry their own prefix.
      const std::string qualified = member.find(':') != std::string::npos || key == kAppManifestKey
                                        ? member
                                        : key + ":" + member;
      if (Status status = expand(manifests, qualified, out, depth + 1); !status) return status;
    }
    return {};
  }
  return Failure{"unknown permission " + reference};
}

void add_entries(std::map<std::string, std::vector<ResolvedEntry>>& table, const std::string& key,
                 const Capability& capability) {
  // Creates the row even when the capability adds no entry to it. In the denied table an empty row
  // still refuses, since admit() only checks that the key exists.
  auto& row = table[key];
  if (capability.local) row.push_back({ExecutionContext::local(), capability.windows, capability.webviews});
  for (const UrlPattern& pattern : capability.remote_urls)
    row.push_back({ExecutionContext::remote(pattern), capability.windows, capability.webviews});
}

}  // namespace

std::vector<PermissionRecord> command_permissions(const std::string& command) {
  std::string slug = command;
  // Only the identifiers change: "tts_speak" gives "allow-tts-speak", while the command listed in
  // the record stays "tts_speak".
  std::replace(slug.begin(), slug.end(), '_', '-');
  return {{"allow-" + slug, {command}, {}}, {"deny-" + slug, {}, {command}}};
}

Result<ResolvedTable> resolve_capabilities(const std::vector<Manifest>& manifests,
                                           const std::vector<Capability>& capabilities) {
  ResolvedTable table;
  for (const Capability& capability : capabilities) {
    Expansion expansion;
    for (const std::string& reference : capability.permissions)
      if (Status status = expand(manifests, reference, expansion, 0); !status) return Failure{status.error()};
    for (const std::string& command : expansion.allow) add_entries(table.allowed, command, capability);
    for (const std::string& command : expansion.deny) add_entries(table.denied, command, capability);
  }
  return table;
}

}  // namespace webshell
