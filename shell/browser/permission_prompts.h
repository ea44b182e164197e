// Permission requests of pages (notifications, location, camera, microphone, screen): a
// page that the permission table admits gets a prompt, and the answer is remembered per
// origin and kind across restarts; every other page is refused without one. Prompts come
// one at a time, modal to the window. The page's context menu offers to forget the answers
// given to its origin.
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

#include "shell/core/remembered_choices.h"
#include "shell/core/ui_texts.h"
#include "shell/permissions/acl.h"

namespace webshell {

class PermissionPrompts {
 public:
  using DocumentUrl = std::function<std::optional<std::string>()>;

  // `document_url` names the document the view shows now (empty: refuse everything);
  // `texts` outlives this; the answers live in the file `choices_path`.
  PermissionPrompts(WebKitWebView* view, GtkWindow* parent, ResolvedTable acl, std::string label,
                    const UiTexts& texts, DocumentUrl document_url, const std::string& choices_path);
  ~PermissionPrompts();
  PermissionPrompts(const PermissionPrompts&) = delete;
  PermissionPrompts& operator=(const PermissionPrompts&) = delete;

  // The widget name of a prompt dialog.
  static constexpr const char* kPromptName = "webshell-permission-prompt";

 private:
  struct Prompt;

  bool admitted(const std::string& url) const;
  void request(WebKitPermissionRequest* request);
  bool query(WebKitPermissionStateQuery* query);
  void answered(const std::string& key, int response);
  void dismissed(const std::string& key);
  void publish_notification_decisions();
  void show_next();
  std::optional<bool> decision(const std::string& key) const;
  void add_forget_item(WebKitContextMenu* menu);
  void forget(const std::string& origin);

  WebKitWebView* view_;
  GtkWindow* parent_;  // weak
  ResolvedTable acl_;
  std::string label_;
  const UiTexts& texts_;
  DocumentUrl document_url_;
  std::shared_ptr<RememberedChoices> choices_;  // "origin kind" -> allowed
  GSimpleAction* forget_;       // owned
  std::deque<std::string> waiting_;  // prompts not shown yet, first first
  std::map<std::string, std::unique_ptr<Prompt>> prompts_;
};

}  // namespace webshell
