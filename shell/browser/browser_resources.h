// The pages and scripts of this layer, compiled into the program (shell/CMakeLists.txt).
#pragma once

#include <string>

#include "shell/core/resources.h"

extern "C" GResource* webshell_browser_resources_get_resource(void);

namespace webshell {

// The text of `name` in this layer's bundle ("error-page.html"). A missing one is fatal.
inline std::string browser_resource_text(const std::string& name) {
  return resource_text(webshell_browser_resources_get_resource(), ("/webshell/browser/" + name).c_str());
}

}  // namespace webshell
