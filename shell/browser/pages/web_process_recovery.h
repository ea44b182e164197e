// What a view does when its page process ends: after a crash (an engine crash, the memory
// limit, a kill) the crash page in its place, then the page again at once; a page that
// crashes again within a minute is not reloaded in a loop: the crash page waits for its
// button or the reload key. A process the shell ended itself because the user asked for a
// reload of a hung page is no crash: the page loads again at once and nothing is counted.
// Closing the window ends the page process at once, a hung one too, so that none outlives
// the window.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"

#include <cstdint>
#include <optional>

namespace webshell {

class LoadFailures;

class WebProcessRecovery {
 public:
  // `view` sits in its toplevel already; `loads` (which shows the crash page and reloads
  // from it) outlives this.
  WebProcessRecovery(WebKitWebView* view, DocumentLifecycle& lifecycle, LoadFailures& loads, const UiTexts& texts);
  ~WebProcessRecovery() = default;
  WebProcessRecovery(const WebProcessRecovery&) = delete;
  WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

 private:
  void terminated(WebKitWebProcessTerminationReason reason);
  void load_finished();
  void window_closing();

  WebKitWebView* view_;
  LoadFailures& loads_;
  const UiTexts& texts_;
  SignalConnections connections_;
  std::optional<std::int64_t> last_crash_us_;  // monotonic time of the last crash
  bool reload_when_shown_ = false;
  bool closing_ = false;
};

}  // namespace webshell
