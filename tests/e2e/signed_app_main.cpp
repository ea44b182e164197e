// The product's entry point for end-to-end runs of signed updates: as korvi-e2e-app, and
// built with a vendor key, a throwaway pair that configuration made in the build tree. The
// install then takes the page's signature and verifies it with that key, as a product build
// with KORVI_UPDATE_PUBLIC_KEY does with its own.
#include <cstdlib>

#include "app/dispatch_command.h"
#include "app/startup.h"
#include "config/app_context.h"
#include "update/update_commands.h"

namespace {

const korvi::update::UpdateSigner& test_signer() {
  static const korvi::update::UpdateSigner signer{*korvi::update::parse_public_key(KORVI_E2E_UPDATE_KEY_LINE),
                                                  KORVI_E2E_RUNNING_VERSION};
  return signer;
}

bool dispatch_signed(webshell::CommandCall& call) {
  static const korvi::app::CommandBodies bodies = [] {
    korvi::app::CommandBodies made = korvi::app::product_command_bodies();
    made.korvi_update_install_signed = [](const webshell::AppHandle& app, korvi::update::UpdateSession& slot,
                                          const std::optional<std::string>& signature) {
      return korvi::update::korvi_update_install_signed_by(app, slot, signature, test_signer());
    };
    made.korvi_update_install_signed_async = [](const webshell::AppHandle& app, korvi::update::UpdateSession& slot,
                                                const std::optional<std::string>& signature,
                                                korvi::update::InstallAnswer answer) {
      korvi::update::korvi_update_install_signed_by_async(app, slot, signature, test_signer(), std::move(answer));
    };
    return made;
  }();
  return korvi::app::dispatch_command_with(bodies, call);
}

}  // namespace

int main() {
  const char* address = std::getenv("KORVI_E2E_PANEL_URL");
  const char* port = std::getenv("KORVI_E2E_ORIGIN_PORT");
  korvi::config::ContextOptions options = korvi::config::product_context_options();
  if (port) options.test_only_remote_patterns.push_back({"http", "127.0.0.1", port});
  korvi::app::start_application({address ? address : "", korvi::app::kWindowTitle}, options, &dispatch_signed);
}
