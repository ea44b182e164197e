// Serves the panel kit's ES module files (sdk/src) under /sdk/ of a loopback server, as a
// panel's own server would ship them.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "harness.h"

namespace e2e {

// The number of module files served; 0 when the kit's sources are not where the build says.
inline int serve_panel_kit(LoopbackServer& server) {
  int served = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVI_SDK_DIR) + "/src", error)) {
    if (entry.path().extension() != ".js") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    LoopbackServer::Page page;
    page.body = text.str();
    page.content_type = "text/javascript";
    server.serve("/sdk/" + entry.path().filename().string(), std::move(page));
    ++served;
  }
  return served;
}

}  // namespace e2e
