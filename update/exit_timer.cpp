#include "update/exit_timer.h"

#include <glib.h>

#include <memory>

namespace korvi::update {

void schedule_exit(const webshell::AppHandle& app, std::chrono::milliseconds delay) {
  // The timer owns its copy of the handle; GLib drops it when the timer is gone.
  auto held = std::make_unique<webshell::AppHandle>(app);
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        static_cast<const webshell::AppHandle*>(data)->exit(0);
        return G_SOURCE_REMOVE;
      },
      held.release(), [](gpointer data) { delete static_cast<webshell::AppHandle*>(data); });
}

}  // namespace korvi::update
