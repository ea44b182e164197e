#include "bridge/bridge_script.h"

#include <cstddef>

extern "C" const unsigned char korvi_bridge_js[];
extern "C" const std::size_t korvi_bridge_js_size;

namespace korvi::bridge {

const std::string& bridge_script() {
  static const std::string script(reinterpret_cast<const char*>(korvi_bridge_js), korvi_bridge_js_size);
  return script;
}

}  // namespace korvi::bridge
