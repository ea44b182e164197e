// The browser keys of a shell window: reload, zoom, print, full screen, find, history,
// closing the window, the context menu and (in developer builds) the web inspector.
#pragma once

#include <gdk/gdk.h>

#include "shell/browser/window/zoom_steps.h"

namespace webshell {

enum class Shortcut {
  none,
  reload,
  reload_bypassing_cache,
  zoom_in,
  zoom_out,
  zoom_reset,
  print,
  toggle_fullscreen,
  find,
  back,
  forward,
  close_window,
  inspector,
  context_menu,  // Shift+F10 and the Menu key
};

Shortcut shortcut_for(guint keyval, GdkModifierType state);

// The key's value for matching shortcuts: with a non-Latin layout active (Persian, say)
// Ctrl+R yields a letter of that script, so the same key is read in a Latin layout instead.
guint shortcut_keyval(const GdkEventKey* event);

}  // namespace webshell
