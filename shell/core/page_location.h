// What a window loads: a remote page by its absolute address, or an embedded asset by path.
#pragma once

#include <string>
#include <utility>

namespace webshell {

struct PageLocation {
  enum class Kind { remote, local };
  Kind kind = Kind::local;
  std::string target;  // remote: an absolute URL; local: a path inside the embedded assets

  static PageLocation remote(std::string url) { return {Kind::remote, std::move(url)}; }
  static PageLocation local(std::string path) { return {Kind::local, std::move(path)}; }
};

}  // namespace webshell
