#include "app/setup_main_window.h"

#include <memory>

#include "app/page_location.h"
#include "bridge/bridge_script.h"
#include "shell/core/fatal.h"
#include "update/update_session.h"

namespace korvi::app {

webshell::Status setup_main_window(webshell::App& app, const SetupParams& params) {
  // Before the window exists, so that no page call can find the session missing.
  app.manage(std::make_shared<update::UpdateSession>());

  webshell::Result<webshell::PageLocation> page = choose_page_location(params.panel_address);
  if (!page) webshell::fatal("invalid KORVI_PANEL_URL", page.error());

  webshell::WindowOptions options;
  options.label = kMainWindowLabel;
  options.title = params.window_title;
  options.width = 1280;
  options.height = 800;
  options.min_width = 480;
  options.min_height = 360;
  options.maximized = true;
  options.page = std::move(page).value();
  options.init_scripts = {bridge::bridge_script()};
  return app.create_window(options);
}

}  // namespace korvi::app
