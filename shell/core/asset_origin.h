// The origin of the application's embedded assets: app://localhost/<path>.
#pragma once

#include <string>
#include <string_view>

namespace webshell {

inline constexpr const char* kAssetScheme = "app";
inline constexpr const char* kAssetHost = "localhost";

// The address of an embedded asset path ("index.html" or "/index.html").
inline std::string asset_address(std::string_view path) {
  std::string address = std::string(kAssetScheme) + "://" + kAssetHost;
  if (path.empty() || path.front() != '/') address += '/';
  address += path;
  return address;
}

}  // namespace webshell
