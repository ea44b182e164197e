// The application's embedded assets: a table from asset path ("/index.html") to stored bytes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "shell/core/resources.h"
#include "shell/core/result.h"

namespace webshell {

// An asset's bytes, shared with the bundle they were compiled into.
struct Asset {
  SharedBytes bytes;
};

struct ServedAsset {
  std::string path;  // the table key that was served
  std::string content_type;
  std::string bytes;
};

class AssetTable {
 public:
  void add(std::string path, const Asset& asset) { assets_[std::move(path)] = asset; }
  bool empty() const { return assets_.empty(); }

  // Looks a request path up: the path itself, or "index.html" under a path ending in "/".
  // Anything else is not found; there is no fallback to another page.
  std::optional<std::string> resolve(std::string_view request_path) const;

  // The bytes and content type of a request path.
  Result<ServedAsset> load(std::string_view request_path) const;

 private:
  std::map<std::string, Asset, std::less<>> assets_;
};

std::string content_type_for(std::string_view path);

}  // namespace webshell
