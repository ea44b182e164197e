#include "shell/browser/window/zoom_memory.h"
#include "shell/browser/engine_origin.h"

#include <cmath>
#include <optional>

#include "shell/browser/window/shortcut_keys.h"
#include "shell/browser/window/status_overlay.h"
#include "shell/core/asset_origin.h"

namespace webshell {
namespace {

constexpr unsigned kHintSeconds = 3;
constexpr double kSameLevel = 0.001;

// Zoom levels are no grant: the window remembers one for any site it shows, and a link may
// take it to any web address. So every origin the view can commit is accepted, but only in
// the spelling the engine gives it and with a level the keys can set; anything else in the
// file was not written by this window.
bool is_zoom_entry(const std::string& origin, const nlohmann::json& level) {
  if (!level.is_number()) return false;
  const double value = level.get<double>();
  if (!std::isfinite(value) || value < next_zoom_level(0.0, -1) - kSameLevel ||
      value > next_zoom_level(HUGE_VAL, +1) + kSameLevel)
    return false;
  WebKitSecurityOrigin* parsed = webkit_security_origin_new_for_uri(origin.c_str());
  if (!parsed) return false;
  const std::string scheme = webkit_security_origin_get_protocol(parsed) ? webkit_security_origin_get_protocol(parsed) : "";
  webkit_security_origin_unref(parsed);
  if (scheme != "http" && scheme != "https" && scheme != kAssetScheme) return false;
  return engine_origin_of(origin.c_str()) == origin;
}

}  // namespace

ZoomMemory::ZoomMemory(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle, StatusOverlay& status,
                       const UiTexts& texts, const ChoicesFile& choices)
    : view_(view), status_(status), texts_(texts), levels_(RememberedChoices::open(choices, is_zoom_entry)) {
  lifecycle.on_committed([this] { committed(); });
  connections_.add(view_, "notify::zoom-level", G_CALLBACK(+[](ZoomMemory* self) { self->changed(); }), this,
                   G_CONNECT_SWAPPED);
  connections_.add(window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) {
                     static_cast<ZoomMemory*>(data)->window_state(event);
                     return gboolean(FALSE);
                   }),
                   this);
}

void ZoomMemory::committed() {
  origin_ = engine_origin_of(webkit_web_view_get_uri(view_));
  const std::optional<nlohmann::json> level = origin_.empty() ? std::nullopt : levels_->get(origin_);
  const double wanted = level && level->is_number() ? level->get<double>() : 1.0;
  if (std::abs(webkit_web_view_get_zoom_level(view_) - wanted) < kSameLevel) return;
  applying_ = true;
  webkit_web_view_set_zoom_level(view_, wanted);
  applying_ = false;
}

void ZoomMemory::changed() {
  if (applying_) return;
  const double level = webkit_web_view_get_zoom_level(view_);
  if (!origin_.empty()) {
    // The default level needs no entry.
    if (std::abs(level - 1.0) < kSameLevel)
      levels_->forget([&](const std::string& key) { return key == origin_; });
    else
      levels_->set(origin_, level);
  }
  const std::string percent = std::to_string(static_cast<int>(std::lround(level * 100)));
  status_.show(texts_.lines([&](std::size_t i) {
    const std::string figure = texts_.digits(i, fill_arguments(texts_.text(i, N_("%s%%")), {percent}));
    return texts_.format(i, N_("Zoom: %s"), {figure});
  }),
               kHintSeconds);
}

void ZoomMemory::window_state(const GdkEventWindowState* event) {
  if (!(event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) || !(event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN))
    return;
  status_.show(texts_.lines([&](std::size_t i) { return texts_.text(i, N_("Press F11 to leave full screen")); }),
               kHintSeconds);
}

}  // namespace webshell
