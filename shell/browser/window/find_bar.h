// Find in page: a bar at the top of the window (Ctrl+F) with the searched text, the number
// of matches and buttons for the previous and next one. Enter goes to the next match,
// Shift+Enter to the previous, Esc closes the bar from any of its controls and gives the
// focus back to the page. The engine's find controller searches. While the bar is open the
// current match is drawn in the window's selection colour, stronger than the other matches.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"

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

  // For the window's F6 cycle.
  bool shown() const;
  bool has_focus() const;
  void focus();

  // Widget names, for finding them in the widget tree.
  static constexpr const char* kEntryName = "webshell-find-entry";
  static constexpr const char* kCountName = "webshell-find-count";

 private:
  void search();
  void step(bool forward);
  void show_count(guint matches);
  void mark_current_match(bool on);

  WebKitWebView* view_;
  WebKitFindController* finder_;  // the view's
  const UiTexts& texts_;
  WeakRef<GtkWidget> revealer_;  // GTK owns the widgets
  WeakRef<GtkWidget> entry_;
  WeakRef<GtkWidget> count_;
  GtkWidget* box_ = nullptr;  // the revealer's child; lives as long as revealer_
  SignalConnections connections_;
  WebKitUserStyleSheet* style_sheet_ = nullptr;  // owned, while the bar is open
  bool marking_ = false;
};

}  // namespace webshell
