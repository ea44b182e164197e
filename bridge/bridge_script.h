// The desktop bridge script, injected at the start of every top-level document of the
// main window, with the platform domain written in at build time.
#pragma once

#include <string>

namespace korvi::bridge {

const std::string& bridge_script();

}  // namespace korvi::bridge
