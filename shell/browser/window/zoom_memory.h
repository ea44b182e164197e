// The zoom level of each origin, remembered across restarts and applied when a document of
// that origin commits; a change shows the new level briefly. Entering full screen shows how
// to leave it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/remembered_choices.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"

namespace webshell {

class StatusOverlay;

class ZoomMemory {
 public:
  // `status` and `texts` outlive this; the levels live in the file `choices`.
  ZoomMemory(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle, StatusOverlay& status,
             const UiTexts& texts, const ChoicesFile& choices);
  ~ZoomMemory() = default;
  ZoomMemory(const ZoomMemory&) = delete;
  ZoomMemory& operator=(const ZoomMemory&) = delete;

 private:
  void committed();
  void changed();
  void window_state(const GdkEventWindowState* event);

  WebKitWebView* view_;
  StatusOverlay& status_;
  const UiTexts& texts_;
  std::shared_ptr<RememberedChoices> levels_;  // origin -> zoom level
  std::string origin_;                         // of the committed document; empty when opaque
  bool applying_ = false;
  SignalConnections connections_;  // last: gone before the rest
};

}  // namespace webshell
