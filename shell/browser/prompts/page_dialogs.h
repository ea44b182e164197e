// The page's alert, confirm, prompt and leave-page question in the shell's own dialogs:
// modal to the window, titled with the application's name and the site of the document that
// opened them (see title_for in the source), with
// Persian and English texts. Each is answered asynchronously, so no nested main loop runs
// while it is open. A page that opens dialogs one after another is offered to stop them.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>

#include "shell/browser/document_lifecycle.h"
#include "shell/browser/prompts/frame_survey.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"

namespace webshell {

class PageDialogs {
 public:
  // `texts` and `frames` outlive the dialogs.
  PageDialogs(WebKitWebView* view, GtkWindow* window, DocumentLifecycle& lifecycle, const UiTexts& texts,
              FramePresence& frames);
  ~PageDialogs();
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

  bool showing() const { return static_cast<bool>(dialog_.get()); }
  // How many dialogs were put to the user so far.
  unsigned opened() const { return opened_; }

  // Names of the dialog's parts, for finding them in the widget tree.
  static constexpr const char* kDialogName = "webshell-page-dialog";
  static constexpr const char* kEntryName = "webshell-page-dialog-entry";
  static constexpr const char* kStopName = "webshell-page-dialog-stop";

 private:
  bool open(WebKitScriptDialog* request);
  void answered(int response);
  void finish();

  WebKitWebView* view_;
  WeakRef<GtkWindow> window_;
  const UiTexts& texts_;
  FramePresence& frames_;
  WeakRef<GtkWidget> dialog_;             // the open dialog; destroyed with the window too
  GtkWidget* entry_ = nullptr;            // the prompt's entry, inside dialog_
  GtkWidget* stop_ = nullptr;             // the offer to stop further dialogs, inside dialog_
  WebKitScriptDialog* request_ = nullptr; // held while dialog_ is open
  int in_a_row_ = 0;                      // dialogs opened soon after the previous one closed
  std::int64_t last_closed_us_ = 0;
  bool stopped_ = false;                  // the user stopped this document's dialogs
  unsigned opened_ = 0;
  SignalConnection dialog_response_;
  SignalConnections signals_;  // last: gone before the members their handlers use
};

}  // namespace webshell
