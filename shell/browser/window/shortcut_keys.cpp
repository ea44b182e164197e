/*
 * Maps key presses to the window's shortcuts, independently of the keyboard layout.
 * shortcut_keyval() reduces an event to a Latin key value where the pressed key has one, and
 * shortcut_for() matches such a value, with the modifiers, against a fixed table. Neither keeps
 * any state or carries out the shortcut.
 */
#include "shell/browser/window/shortcut_keys.h"

#include <gdk/gdkkeysyms.h>

#include <iterator>

namespace webshell {
namespace {


// Key values below 0x100 are the Latin-1 characters. Function keys count as well, so they are
// taken as they are, without a keymap lookup.
bool is_latin(guint keyval) { return keyval < 0x100 || (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35); }

}  // namespace

// Modifiers are compared for equality, so an extra one gives none: Ctrl+Alt+R is not a reload.
// Caps Lock is not in the mask but changes the letter, which is why letters are listed in both
// cases: with it on, Ctrl+R arrives as R with only Ctrl.
Shortcut shortcut_for(guint keyval, GdkModifierType state) {
  const guint mods = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_META_MASK);
  const bool ctrl = mods == GDK_CONTROL_MASK;
  const bool ctrl_shift = mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  switch (keyval) {
    case GDK_KEY_F5:
      if (mods == 0) return Shortcut::reload;
      if (ctrl || mods == GDK_SHIFT_MASK) return Shortcut::reload_bypassing_cache;
      return Shortcut::none;
    case GDK_KEY_r:
    case GDK_KEY_R:
      if (ctrl) return Shortcut::reload;
      if (ctrl_shift) return Shortcut::reload_bypassing_cache;
      return Shortcut::none;
    case GDK_KEY_equal:
    case GDK_KEY_plus:
    case GDK_KEY_KP_Add:
      // "+" needs Shift on most layouts.
      return ctrl || ctrl_shift ? Shortcut::zoom_in : Shortcut::none;
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract:
      return ctrl ? Shortcut::zoom_out : Shortcut::none;
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
      return ctrl ? Shortcut::zoom_reset : Shortcut::none;
    case GDK_KEY_p:
    case GDK_KEY_P:
      return ctrl ? Shortcut::print : Shortcut::none;
    case GDK_KEY_F11:
      return mods == 0 ? Shortcut::toggle_fullscreen : Shortcut::none;
    case GDK_KEY_f:
    case GDK_KEY_F:
      return ctrl ? Shortcut::find : Shortcut::none;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return mods == GDK_MOD1_MASK ? Shortcut::back : Shortcut::none;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return mods == GDK_MOD1_MASK ? Shortcut::forward : Shortcut::none;
    case GDK_KEY_Back:
      return mods == 0 ? Shortcut::back : Shortcut::none;
    case GDK_KEY_Forward:
      return mods == 0 ? Shortcut::forward : Shortcut::none;
    case GDK_KEY_w:
    case GDK_KEY_W:
    case GDK_KEY_q:
    case GDK_KEY_Q:
      return ctrl ? Shortcut::close_window : Shortcut::none;
    case GDK_KEY_i:
    case GDK_KEY_I:
      return ctrl_shift ? Shortcut::inspector : Shortcut::none;
    case GDK_KEY_F10:
      return mods == GDK_SHIFT_MASK ? Shortcut::context_menu : Shortcut::none;
    case GDK_KEY_Menu:
      return mods == 0 ? Shortcut::context_menu : Shortcut::none;
    default:
      return Shortcut::none;
  }
}

// On a Russian layout the R key gives Cyrillic ka, 0x6cb, which is not Latin. If a Latin layout is
// also set up, the lookup finds r on the same key, and Ctrl with it reloads.
guint shortcut_keyval(const GdkEventKey* event) {
  if (is_latin(event->keyval)) return event->keyval;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(event->window));
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  // Stays the result when the lookup fails or the key has no Latin symbol, as with the arrow keys,
  // which shortcut_for() matches by their own values.
  guint found = event->keyval;
  if (gdk_keymap_get_entries_for_keycode(keymap, event->hardware_keycode, &keys, &keyvals, &count)) {
    // Level 0 (unshifted) of the first layout group that has a Latin symbol on this key;
    // Shift stays in the state, so Ctrl+Shift+R still reads as R with Shift.
    for (gint i = 0; i < count; ++i) {
      // Zero, meaning no symbol, would pass is_latin(), so it is ruled out separately.
      if (keys[i].level == 0 && is_latin(keyvals[i]) && keyvals[i] != 0) {
        found = keyvals[i];
        break;
      }
    }
    g_free(keys);
    g_free(keyvals);
  }
  return found;
}

}  // namespace webshell
