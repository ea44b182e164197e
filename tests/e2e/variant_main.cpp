// The product's entry point, built with a different panel address for start-up tests.
#include "app/dispatch_command.h"
#include "app/startup.h"
#include "config/app_context.h"

int main() {
  korvi::app::start_application({KORVI_VARIANT_PANEL_URL, korvi::app::kWindowTitle},
                                korvi::config::product_context_options(), korvi::app::dispatch_command);
}
