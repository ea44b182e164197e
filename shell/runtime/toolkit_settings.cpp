#include "shell/runtime/toolkit_settings.h"

#include <glib.h>

#include "shell/runtime/engine_settings.h"

namespace webshell {

// GDK sets up GLX as it opens the display, to choose the visuals GL could draw on. Without a
// GPU that loads and starts Mesa's software rasteriser in this process (its relocated code
// and GL screen alone are about 10 MiB of private memory), though nothing here draws with GL:
// the engine paints into shared memory on such machines and the window draws that with
// cairo. GDK reads GDK_GL once, as it starts, so the value is taken back as soon as it has
// started: programs the shell starts later keep their GL. A value the user set is kept.
ToolkitStartSettings::ToolkitStartSettings() {
  if (!machine_paints_without_gpu() || g_getenv("GDK_GL")) return;
  gl_left_out_ = g_setenv("GDK_GL", "disable", FALSE);
}

ToolkitStartSettings::~ToolkitStartSettings() {
  if (gl_left_out_) g_unsetenv("GDK_GL");
}

}  // namespace webshell
