#include "shell/runtime/engine_settings.h"

#include <glib.h>
#include <unistd.h>

#include "shell/core/page_languages.h"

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

// Where no render node exists, the engine's answer to "which one" is known before it asks.
// It asks its own EGL display in this process, which loads and starts Mesa's software
// rasteriser (tens of milliseconds and about 10 MiB) only to learn that there is none. A
// device file named here is taken as the answer instead; this one does not exist, so the web
// process opens no GPU device either, as before.
constexpr const char* kNoRenderNode = "/dev/dri/none";

// A user who turned the accessibility bridge off (NO_AT_BRIDGE=1) turned it off for GTK only;
// the engine's web process looks the accessibility bus up anyway, with a synchronous D-Bus
// call before each web process starts, and then connects to it. An empty bus address carries
// the user's choice on to the engine. Without that choice nothing changes.
void keep_accessibility_choice() {
  const char* no_bridge = g_getenv("NO_AT_BRIDGE");
  if (no_bridge && g_strcmp0(no_bridge, "1") == 0) g_setenv("WEBKIT_A11Y_BUS_ADDRESS", "", FALSE);
}

}  // namespace

void apply_process_settings() {
  keep_accessibility_choice();
  if (!machine_paints_without_gpu()) return;
  // The engine sets up its DMA-BUF renderer, GL and all, when the first web context is made;
  // only this variable keeps it from doing so. A value the user set is left alone.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
  g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", kNoRenderNode, FALSE);
}

// Without a GPU, the engine's GL rendering and compositing run in Mesa's software rasteriser:
// GL set-up in every process (start-up time and a large share of the resident memory), CPU
// time for every frame, and a first frame that reaches the screen late. The engine's own CPU
// painting into shared memory is quicker and lighter there; bench/startup.sh shows the
// figures. With a GPU the engine keeps its own choice.
bool machine_paints_without_gpu() {
  static const bool without = !gpu_render_node_usable();
  return without;
}

void apply_view_settings(WebKitSettings* settings) {
  if (machine_paints_without_gpu())
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}


void apply_page_languages(WebKitWebContext* web_context, const std::vector<std::string>& fallback) {
  const std::vector<std::string> languages = page_languages(g_getenv("LANGUAGE"), messages_locale(), fallback);
  std::vector<const gchar*> list;
  list.reserve(languages.size() + 1);
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(web_context, list.data());
}

void apply_application_user_agent(WebKitSettings* settings, const std::string& name, const std::string& version) {
  webkit_settings_set_user_agent_with_application_details(settings, name.c_str(), version.c_str());
}

}  // namespace webshell
