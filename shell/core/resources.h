// Files compiled into the program as GResource bundles (scripts, pages, images).
#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

namespace webshell {

using SharedBytes = std::shared_ptr<GBytes>;

// The bytes stored at `path` in `bundle`. A missing entry is a fault of the build: fatal.
SharedBytes resource_bytes(GResource* bundle, const char* path);

// The same, as text.
std::string resource_text(GResource* bundle, const char* path);

}  // namespace webshell
