// A right click on a misspelled word selects it, as browsers do on this desktop: the engine
// offers its suggestions for the word under the pointer, but "Ignore Spelling" and "Learn
// Spelling" only for a selected word, and it does not select one on a right click. The
// menu of such a click is put aside; the word at the caret the click left is selected and
// the menu opened again at the same point. A click on a word spelled right, or with a
// selection, keeps the engine's menu as it is; so does one where no word can be selected.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"

namespace webshell {

class MisspelledWordMenu {
 public:
  // Built before the view's other context-menu handlers, which then see only the menu that
  // is shown.
  explicit MisspelledWordMenu(WebKitWebView* view);
  ~MisspelledWordMenu() = default;
  MisspelledWordMenu(const MisspelledWordMenu&) = delete;
  MisspelledWordMenu& operator=(const MisspelledWordMenu&) = delete;

 private:
  // True when the menu is put aside for one with the word selected.
  bool menu(WebKitContextMenu* menu, const GdkEvent* event);

  WebKitWebView* view_;
  SignalConnections connections_;
};

}  // namespace webshell
