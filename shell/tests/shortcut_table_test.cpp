// The window's shortcut table, without a display: which key with which modifiers is which
// shortcut.
#include <gtest/gtest.h>

#include <vector>

#include "shell/browser/window/shortcut_keys.h"

namespace webshell {
namespace {

TEST(KeyTable, ShortcutsNeedTheirExactModifiers) {
  const auto ctrl = GDK_CONTROL_MASK, shift = GDK_SHIFT_MASK, alt = GDK_MOD1_MASK;
  struct Case {
    guint keyval;
    int mods;
    Shortcut shortcut;
  };
  for (const Case& c : std::vector<Case>{
           {GDK_KEY_F5, 0, Shortcut::reload},
           {GDK_KEY_F5, ctrl, Shortcut::reload_bypassing_cache},
           {GDK_KEY_r, ctrl, Shortcut::reload},
           {GDK_KEY_R, ctrl | shift, Shortcut::reload_bypassing_cache},
           {GDK_KEY_r, 0, Shortcut::none},
           {GDK_KEY_R, shift, Shortcut::none},
           {GDK_KEY_r, ctrl | alt, Shortcut::none},
           {GDK_KEY_equal, ctrl, Shortcut::zoom_in},
           {GDK_KEY_plus, ctrl | shift, Shortcut::zoom_in},
           {GDK_KEY_KP_Add, ctrl, Shortcut::zoom_in},
           {GDK_KEY_minus, ctrl, Shortcut::zoom_out},
           {GDK_KEY_KP_Subtract, ctrl, Shortcut::zoom_out},
           {GDK_KEY_0, ctrl, Shortcut::zoom_reset},
           {GDK_KEY_0, 0, Shortcut::none},
           {GDK_KEY_p, ctrl, Shortcut::print},
           {GDK_KEY_P, ctrl | shift, Shortcut::none},
           {GDK_KEY_F11, 0, Shortcut::toggle_fullscreen},
           {GDK_KEY_F11, ctrl, Shortcut::none},
           {GDK_KEY_f, ctrl, Shortcut::find},
           {GDK_KEY_f, ctrl | alt, Shortcut::none},
           {GDK_KEY_Left, alt, Shortcut::back},
           {GDK_KEY_Right, alt, Shortcut::forward},
           {GDK_KEY_Left, 0, Shortcut::none},
           {GDK_KEY_Back, 0, Shortcut::back},
           {GDK_KEY_w, ctrl, Shortcut::close_window},
           {GDK_KEY_q, ctrl, Shortcut::close_window},
           {GDK_KEY_W, ctrl | shift, Shortcut::none},
           {GDK_KEY_I, ctrl | shift, Shortcut::inspector},
           {GDK_KEY_i, ctrl, Shortcut::none},
           // Lock keys and pointer buttons do not change what a shortcut is.
           {GDK_KEY_r, ctrl | GDK_LOCK_MASK | GDK_MOD2_MASK, Shortcut::reload},
       }) {
    EXPECT_EQ(shortcut_for(c.keyval, GdkModifierType(c.mods)), c.shortcut)
        << gdk_keyval_name(c.keyval) << " with " << c.mods;
  }
}

}  // namespace
}  // namespace webshell
