// The page's context menu without items that do nothing in a one-window shell: nothing
// opens a second window or a frame of its own. "Open Link" loads a link of the page's own
// origin in the window and hands any other web address to the default browser, as a click
// on a link that asks for a new window does. The inspector item exists only when the
// developer tools are built in. The engine's stock items carry the shell's own wording in
// the window's languages (context_menu_labels.h).
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/gobject_ptr.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"

namespace webshell {

class ContextMenu {
 public:
  // `texts` outlives this.
  ContextMenu(WebKitWebView* view, const UiTexts& texts, bool developer_tools);
  ~ContextMenu() = default;
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  // The name of the action behind the shell's "Open Link" item.
  static constexpr const char* kOpenLinkAction = "webshell-open-link";

 private:
  void populate(WebKitContextMenu* menu, WebKitHitTestResult* hit);
  void open_link(const char* uri);

  WebKitWebView* view_;
  const UiTexts& texts_;
  bool developer_tools_;
  GObjectPtr<GSimpleAction> open_link_;
  SignalConnections connections_;
};

}  // namespace webshell
