/*
 * Finds embedded assets by request path and returns their bytes with a content type. load has
 * resolve turn the path into a table key, takes the type from that key's suffix, and unpacks
 * brotli data or copies plain data. A missing or damaged asset comes back as a Failure.
 */
#include "shell/assets.h"

#include <brotli/decode.h>

#include <array>
#include <utility>

namespace webshell {

std::optional<std::string> AssetTable::resolve(std::string_view request_path) const {
  // The empty path is replaced first, so front and back always have a character to read. "" gives
  // "/index.html" and "docs/" gives "/docs/index.html", while "/docs" is looked up as it stands.
  std::string path(request_path.empty() ? "/" : request_path);
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() == '/') path += "index.html";
  if (assets_.find(path) == assets_.end()) return std::nullopt;
  return path;
}

Result<ServedAsset> AssetTable::load(std::string_view request_path) const {
  const std::optional<std::string> path = resolve(request_path);
  if (!path) return Failure{"asset not found: " + std::string(request_path)};
  // resolve returns only keys present in the table, so this find cannot miss.
  const Asset& asset = assets_.find(*path)->second;
  ServedAsset served{*path, content_type_for(*path), {}};
  if (asset.brotli) {
    Result<std::string> bytes = brotli_decompress(asset.data, asset.size, asset.original_size);
    if (!bytes) return Failure{bytes.error()};
    served.bytes = std::move(bytes).value();
  } else {
    served.bytes.assign(reinterpret_cast<const char*>(asset.data), asset.size);
  }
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
    // The size test must come first: for a shorter path the subtraction would wrap and substr
    // would throw. The comparison is case-sensitive.
    if (path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix) return std::string(type);
  }
  return "application/octet-stream";
}

Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size, std::size_t original_size) {
  std::string out(original_size, '\0');
  // Holds the buffer's capacity going in and the number of bytes written coming out. Data that
  // unpacks to more than the recorded size fails in the decoder; data that unpacks to less is
  // caught by the comparison.
  std::size_t decoded = original_size;
  const BrotliDecoderResult rc =
      BrotliDecoderDecompress(size, data, &decoded, reinterpret_cast<uint8_t*>(out.data()));
  if (rc != BROTLI_DECODER_RESULT_SUCCESS || decoded != original_size)
    return Failure{"embedded asset is corrupt"};
  return out;
}

}  // namespace webshell
