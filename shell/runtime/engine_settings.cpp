#include "shell/runtime/engine_settings.h"

#include <glib.h>
#include <unistd.h>

namespace webshell {
namespace {

// A GPU this user may render with shows up as a DRM render node that opens for reading and
// writing. Without one, every GL context the engine asks for is Mesa's software rasteriser.
bool gpu_render_node_usable() {
  g_autoptr(GDir) dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return false;
  while (const char* name = g_dir_read_name(dir)) {
    if (!g_str_has_prefix(name, "renderD")) continue;
    g_autofree gchar* path = g_build_filename("/dev/dri", name, nullptr);
    if (access(path, R_OK | W_OK) == 0) return true;
  }
  return false;
}

// Without a GPU, the engine's GL rendering and compositing run in Mesa's software rasteriser:
// GL set-up in every process (start-up time and a large share of the resident memory), CPU
// time for every frame, and a first frame that reaches the screen late. The engine's own CPU
// painting into shared memory is quicker and lighter there; bench/startup.sh shows the
// figures. With a GPU the engine keeps its own choice.
bool paint_without_gpu() {
  static const bool without = !gpu_render_node_usable();
  return without;
}

}  // namespace

void apply_process_settings() {
  if (!paint_without_gpu()) return;
  // The engine sets up its DMA-BUF renderer, GL and all, when the first web context is made;
  // only this variable keeps it from doing so. A value the user set is left alone.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

void apply_view_settings(WebKitSettings* settings) {
  if (paint_without_gpu())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace webshell
