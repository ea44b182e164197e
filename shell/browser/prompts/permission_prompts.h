// Permission requests of pages (notifications, location, camera, microphone, screen): a
// page that the permission table admits gets a prompt, and the answer is remembered per
// origin and kind across restarts; every other page is refused without one. Prompts come
// one at a time, modal to the window. The page's context menu offers to forget the answers
// given to its origin.
//
// The engine hands a frame's request and state query over as the top document's, naming no
// frame. A cross-origin frame can reach location, camera, microphone or the screen only when
// a document of the top origin delegates the feature with a frame element's `allow`
// attribute; while one does, requests for that feature are refused and its state is
// "denied", the top document's own included, since the two cannot be told apart. While the
// engine has a frame of another origin in a document of the top's origin that the survey
// cannot see (in a closed shadow root), its element may delegate anything: requests for
// delegable features are refused and their state is "prompt".
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <deque>
#include <vector>

#include "shell/browser/navigation/document_address.h"
#include "shell/browser/prompts/frame_survey.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/remembered_choices.h"
#include "shell/core/signal_connection.h"
#include "shell/core/ui_texts.h"
#include "shell/core/weak_ref.h"
#include "shell/permissions/acl.h"

namespace webshell {

class PermissionPrompts {
 public:
  // `address` names the document the view shows now (none: refuse everything); it, `frames`
  // and `texts` outlive this; the answers live in the file `choices`.
  PermissionPrompts(WebKitWebView* view, GtkWindow* parent, ResolvedTable acl, std::string label,
                    const UiTexts& texts, const DocumentAddress& address, const FramePresence& frames,
                    const ChoicesFile& choices);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

  // The widget name of a prompt dialog.
  static constexpr const char* kPromptName = "webshell-permission-prompt";

 private:
  struct Prompt;
  struct Asked;

  bool admitted(const std::string& url) const;
  std::optional<std::string> admitted_origin() const;
  static Asked asked_of(WebKitPermissionRequest* request);
  void request(WebKitPermissionRequest* request);
  void decide(WebKitPermissionRequest* request, const std::string& origin, const Asked& asked);
  bool query(WebKitPermissionStateQuery* query);
  void refused_for_delegation();
  void answered(const std::string& key, int response);
  void dismissed(const std::string& key);
  void publish_notification_decisions();
  void show_next();
  std::optional<bool> decision(const std::string& key) const;
  void add_forget_item(WebKitContextMenu* menu);
  void forget(const std::string& origin);

  WebKitWebView* view_;
  WeakRef<GtkWindow> parent_;
  ResolvedTable acl_;
  std::string label_;
  const UiTexts& texts_;
  std::shared_ptr<RememberedChoices> choices_;  // "origin kind" -> allowed
  GObjectPtr<GSimpleAction> forget_;
  std::deque<std::string> waiting_;  // prompts not shown yet, first first
  std::map<std::string, std::unique_ptr<Prompt>> prompts_;
  const DocumentAddress& address_;
  const FramePresence& frames_;
  GObjectPtr<GCancellable> cancellable_;  // cancelled with this: surveys still running end
  bool told_delegation_ = false;
  SignalConnections signals_;  // last: disconnected before the members their handlers use go
};

}  // namespace webshell
