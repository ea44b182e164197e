// What a view does when its page process ends (an engine crash, the memory limit, a kill, or
// the unresponsive page's Reload): the crash page in its place, then the page again at once.
// A page that stops again within a minute is not reloaded in a loop: the crash page waits for
// its button or the reload key.
#pragma once

#include <webkit2/webkit2.h>

#include "shell/core/ui_texts.h"

#include <cstdint>
#include <optional>

namespace webshell {

class LoadFailures;

class WebProcessRecovery {
 public:
  // `loads` (which shows the crash page and reloads from it) outlives this.
  WebProcessRecovery(WebKitWebView* view, LoadFailures& loads, const UiTexts& texts);
  ~WebProcessRecovery();
  WebProcessRecovery(const WebProcessRecovery&) = delete;
  WebProcessRecovery& operator=(const WebProcessRecovery&) = delete;

 private:
  void terminated(WebKitWebProcessTerminationReason reason);
  void load_finished();

  WebKitWebView* view_;
  LoadFailures& loads_;
  const UiTexts& texts_;
  std::optional<std::int64_t> last_stop_us_;  // monotonic time of the last stop
  bool reload_when_shown_ = false;
};

}  // namespace webshell
