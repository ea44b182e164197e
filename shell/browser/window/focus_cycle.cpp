#include "shell/browser/window/focus_cycle.h"

#include <gdk/gdkkeysyms.h>

namespace webshell {

FocusCycle::FocusCycle(GtkWindow* window, FocusArea page, std::vector<FocusArea> areas) {
  stops_.push_back(std::move(page));
  for (FocusArea& area : areas) stops_.push_back(std::move(area));
  // Ahead of every key handler of the window and of the focused widget: an area that
  // handles F6 itself would otherwise keep the focus to itself and the page.
  keys_ = GObjectPtr<GtkEventController>::adopt(gtk_event_controller_key_new(GTK_WIDGET(window)));
  gtk_event_controller_set_propagation_phase(keys_.get(), GTK_PHASE_CAPTURE);
  g_signal_connect(keys_.get(), "key-pressed",
                   G_CALLBACK(+[](GtkEventControllerKey*, guint keyval, guint, GdkModifierType state, gpointer data) {
                     return gboolean(static_cast<FocusCycle*>(data)->key(keyval, state));
                   }),
                   this);
}

bool FocusCycle::key(guint keyval, GdkModifierType state) {
  const guint mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  if (keyval != GDK_KEY_F6 || (mods != 0 && mods != GDK_SHIFT_MASK)) return false;
  move(mods == 0 ? +1 : -1);
  return true;
}

void FocusCycle::move(int direction) {
  const int count = int(stops_.size());
  int current = 0;  // the page, also when the focus is nowhere
  for (int i = 1; i < count; ++i)
    if (stops_[i].shown() && stops_[i].has_focus()) current = i;
  for (int step = 1; step <= count; ++step) {
    const int next = ((current + direction * step) % count + count) % count;
    if (next == 0 || stops_[next].shown()) {
      stops_[next].focus();
      return;
    }
  }
}

}  // namespace webshell
