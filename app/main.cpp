// Korvi waste-management desktop shell: the panel in a window of its own.
#include "app/dispatch_command.h"
#include "app/startup.h"
#include "config/app_context.h"
#include "config/build_settings.h"

int main() {
  korvi::app::start_application({korvi::build::kPanelUrl, korvi::app::kWindowTitle},
                                korvi::config::product_context_options(), korvi::app::dispatch_command);
}
