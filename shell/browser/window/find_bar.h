// Find in page: a bar at the top of the window (Ctrl+F) with the searched text, the number
// of matches and buttons for the previous and next one. Enter goes to the next match,
// Shift+Enter to the previous, Esc closes the bar. The engine's find controller searches.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/ui_texts.h"

namespace webshell {

class FindBar {
 public:
  // Adds the bar, hidden, to `overlay` (above `view`); `texts` outlives this.
  FindBar(WebKitWebView* view, GtkOverlay* overlay, const UiTexts& texts);
  ~FindBar();
  FindBar(const FindBar&) = delete;
  FindBar& operator=(const FindBar&) = delete;

  // Shows the bar and puts the focus in its text, selected, so typing replaces it.
  void open();
  // Hides the bar, clears the highlighted matches and gives the focus back to the page.
  void close();

  // Widget names, for finding them in the widget tree.
  static constexpr const char* kEntryName = "webshell-find-entry";
  static constexpr const char* kCountName = "webshell-find-count";

 private:
  void search();
  void step(bool forward);
  void show_count(guint matches);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // the view's
  const UiTexts& texts_;
  GtkWidget* revealer_ = nullptr;  // weak: GTK owns the widgets
  GtkWidget* entry_ = nullptr;     // weak
  GtkWidget* count_ = nullptr;     // weak
};

}  // namespace webshell
