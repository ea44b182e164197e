// The product's entry point for end-to-end runs: the panel address and one admitted loopback
// port come from the environment (the product itself reads neither).
#include <cstdlib>

#include "app/dispatch_command.h"
#include "app/startup.h"
#include "config/app_context.h"

int main() {
  const char* address = std::getenv("KORVI_E2E_PANEL_URL");
  const char* port = std::getenv("KORVI_E2E_ORIGIN_PORT");
  korvi::config::ContextOptions options = korvi::config::product_context_options();
  if (port) options.test_only_remote_patterns.push_back({"http", "127.0.0.1", port});
  korvi::app::start_application({address ? address : "", korvi::app::kWindowTitle}, options,
                                korvi::app::dispatch_command);
}
