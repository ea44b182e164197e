/*
 * Finds the embedded asset for a request path and copies it out with its content type. resolve
 * turns the path into a table key, load fetches the bytes under that key, and the type follows
 * from the key's suffix, so "/" is served as text/html.
 */
#include "shell/core/assets.h"

#include <array>
#include <utility>

namespace webshell {

std::optional<std::string> AssetTable::resolve(std::string_view request_path) const {
  std::string path(request_path.empty() ? "/" : request_path);
  // "docs/" becomes "/docs/" and then "/docs/index.html".
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() == '/') path += "index.html";
  if (assets_.find(path) == assets_.end()) return std::nullopt;
  return path;
}

Result<ServedAsset> AssetTable::load(std::string_view request_path) const {
  const std::optional<std::string> path = resolve(request_path);
  if (!path) return Failure{"asset not found: " + std::string(request_path)};
  // This find cannot miss, as resolve returned a key it had just found in the same table.
  const Asset& asset = assets_.find(*path)->second;
  ServedAsset served{*path, content_type_for(*path), {}};
  if (!asset.bytes) return Failure{"asset has no content: " + *path};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(asset.bytes.get(), &size));
  // GLib may give null for empty bytes, which assign must not be handed, so "" with size 0 takes
  // its place.
  served.bytes.assign(data ? data : "", size);
  return served;
}

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kTypes{{
      {".html", "text/html"},
      {".htm", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".wasm", "application/wasm"},
      {".txt", "text/plain"},
  }};
  for (const auto& [suffix, type] : kTypes) {
    // The size test comes first because the subtraction would wrap around on a shorter path.
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

}  // namespace webshell
