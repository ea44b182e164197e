#include "bridge/bridge_script.h"

#include "shell/core/resources.h"

extern "C" GResource* korvi_bridge_resources_get_resource(void);

namespace korvi::bridge {

const std::string& bridge_script() {
  static const std::string script = webshell::resource_text(korvi_bridge_resources_get_resource(), "/korvi/bridge/bridge.js");
  return script;
}

}  // namespace korvi::bridge
