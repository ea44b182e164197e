/*
 * Looks up embedded files and hands them out as shared bytes or as a string copy.
 */
#include "shell/core/resources.h"

#include "shell/core/fatal.h"

namespace webshell {

SharedBytes resource_bytes(GResource* bundle, const char* path) {
  g_autoptr(GError) error = nullptr;
  GBytes* bytes = bundle ? g_resource_lookup_data(bundle, path, G_RESOURCE_LOOKUP_FLAGS_NONE, &error) : nullptr;
  if (!bytes) fatal("missing embedded resource", std::string(path) + (error ? std::string(": ") + error->message : ""));
  // The lookup returns a reference the caller owns; the deleter releases it with the last copy.
  return SharedBytes(bytes, g_bytes_unref);
}

std::string resource_text(GResource* bundle, const char* path) {
  const SharedBytes bytes = resource_bytes(bundle, path);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
  // GLib may return null data for an empty entry, which yields an empty string.
  return std::string(data ? data : "", size);
}

}  // namespace webshell
