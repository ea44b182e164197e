// The page-to-native command channel of one window. The page API (main world) hands calls as
// DOM events to a relay script in an isolated script world, which the page cannot reach; the
// relay adds what only it can know for sure (its document's address, whether it is the top
// frame, its document token) and posts to a message handler that exists only in that world.
// Here the call is judged by the permission table and handed to a facility or the handler.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "shell/channel/page_api_names.h"
#include "shell/core/app_handle.h"
#include "shell/core/command.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/signal_connection.h"
#include "shell/core/weak_ref.h"
#include "shell/permissions/acl.h"

namespace webshell {

// What the app facilities answer.
struct FacilityFacts {
  std::string name;
  std::string version;
  std::string identifier;
};

// Delivers an event to every window (`target` empty) or to the window labelled `target`.
using EmitEvent = std::function<void(std::string_view event, const std::string& payload_json, const std::string& target)>;

struct ChannelSetup {
  std::string label;           // the window's label, as the permission table names windows
  const ResolvedTable* acl;    // outlives the channel
  CommandHandler handler;      // the application's commands
  AppHandle app;
  FacilityFacts facts;
  PageApiNames names;
  EmitEvent emit;
};

class WindowChannel {
 public:
  // Adds the relay script and its message handler to `manager`, before a view uses it.
  WindowChannel(WebKitUserContentManager* manager, ChannelSetup setup);
  ~WindowChannel();
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  // The view whose documents the channel serves; null once it is gone.
  void attach(WebKitWebView* view);

  const std::string& label() const { return setup_.label; }
  const FacilityFacts& facts() const { return setup_.facts; }

  // The token of the document the view shows now. Each new top-level document asks for one
  // as it starts (only the relay in the top frame can ask); older tokens die, and with them
  // the listeners of the document that held them. document.open() starts the scripts again
  // in the same document (`reopened`), with no load committed in between: it keeps its
  // token, so that calls made just before are still answered.
  std::string issue_document_token(bool reopened = false);
  bool is_current_document(std::string_view token) const;

  // Event listeners of the current document.
  void listen(const std::string& event, std::int64_t id) { listeners_[event].insert(id); }
  void unlisten(const std::string& event, std::int64_t id);
  void emit(std::string_view event, const std::string& payload_json, const std::string& target) const {
    if (setup_.emit) setup_.emit(event, payload_json, target);
  }
  // Hands the event to the current document when it listens for it.
  void deliver_event(std::string_view event, const std::string& payload_json);

  // Whether the current document's calls are refused for the frames it holds (see relay.js).
  bool frames_may_speak_for_it() const { return frame_joined_ || !hidden_frames_.empty(); }

  // A message from the relay; answered through `reply`.
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);

  // The view's page process ended: the calls it was waiting for are answered with a
  // failure now (a later answer from the handler goes nowhere), and its document's token
  // and listeners die with it. The next document starts afresh.
  void page_process_gone();

 private:
  struct InFlight;
  void deliver_to_document(const std::string& message_json);
  void frame_seen(JSCValue* message);

  ChannelSetup setup_;
  GObjectPtr<WebKitUserContentManager> manager_;
  WeakRef<WebKitWebView> view_;  // the window owns it
  std::string document_token_;
  bool load_committed_ = true;  // since the token was issued
  // Frames of the current document that could join it through document.domain out of the
  // relay's sight, by their document; and whether one joined it.
  std::set<std::string> hidden_frames_;
  bool frame_joined_ = false;
  std::map<std::string, std::set<std::int64_t>> listeners_;
  std::unique_ptr<InFlight> in_flight_;
  SignalConnection message_received_;
  SignalConnection view_load_changed_;
};

// Adds a script run at the start of every top-level document (or of every frame's document),
// in `world` (null: the page's).
void add_document_start_script(WebKitUserContentManager* manager, const std::string& source, const char* world,
                               WebKitUserContentInjectedFrames frames = WEBKIT_USER_CONTENT_INJECT_TOP_FRAME);

}  // namespace webshell
