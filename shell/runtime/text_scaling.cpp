#include "shell/runtime/text_scaling.h"

#include <cmath>

#include "shell/core/signal_connection.h"

namespace webshell {
namespace {

// The engine's own defaults, in CSS pixels at 96 dpi.
constexpr double kDefaultFontSize = 16;
constexpr double kDefaultMonospaceFontSize = 13;
constexpr double kScreenDpi = 96;

void apply(WebKitSettings* settings) {
  const double scale = desktop_text_scale();
  webkit_settings_set_default_font_size(settings, guint32(std::lround(kDefaultFontSize * scale)));
  webkit_settings_set_default_monospace_font_size(settings, guint32(std::lround(kDefaultMonospaceFontSize * scale)));
}

}  // namespace

double desktop_text_scale() {
  GdkScreen* screen = gdk_screen_get_default();
  const double resolution = screen ? gdk_screen_get_resolution(screen) : -1;
  return resolution > 0 ? resolution / kScreenDpi : 1.0;
}

void follow_desktop_text_scaling(WebKitSettings* settings) {
  apply(settings);
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  // The connection is owned by the settings object: it goes when the settings go.
  auto* connection = new SignalConnection(
      screen, "notify::resolution",
      G_CALLBACK(+[](GdkScreen*, GParamSpec*, gpointer data) { apply(WEBKIT_SETTINGS(data)); }), settings);
  g_object_set_data_full(G_OBJECT(settings), "webshell-text-scaling", connection,
                         [](gpointer data) { delete static_cast<SignalConnection*>(data); });
}

}  // namespace webshell
