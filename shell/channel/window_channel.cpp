/*
 * Carries a page's calls from the relay to a facility or the application's handler, and carries
 * answers and events back. Messages enter at receive: a hello from the top frame gets the document
 * token, a frame report updates the frame records, and a call passes handle_call's checks before
 * it is run. The token ties these together: a call must carry the current one, an event reaches
 * only the document that holds it, and issuing a new one clears the listeners and frame records.
 * Events are dropped until attach has been given a view.
 */
#include "shell/channel/window_channel.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/channel/body_decoding.h"
#include "shell/channel/call_message.h"
#include "shell/channel/facilities.h"
#include "shell/channel/page_scripts.h"
#include "shell/core/asset_origin.h"
#include "shell/core/json_text.h"

namespace webshell {
namespace {

// Replies to the relay with JSON text: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
class Reply {
 public:
  // An answer may come long after the signal handler has returned, so the reply and the context
  // needed to make its value are both kept referenced.
  Reply(JSCValue* message, WebKitScriptMessageReply* reply)
      : context_(GObjectPtr<JSCContext>::retain(jsc_value_get_context(message))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~Reply() { webkit_script_message_reply_unref(reply_); }
  // The destructor gives back one reference; a copy would give it back twice.
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void send_text(const std::string& text) {
    // The first answer wins. When page_process_gone has answered a call, a later answer from the
    // handler ends here.
    if (sent_) return;
    sent_ = true;
    JSCValue* value = jsc_value_new_string(context_.get(), text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void send(const Result<Json>& outcome) {
    // The value is already JSON text and is joined in as it is, while the error is quoted first:
    // "invalid event name" goes out as {"ok":false,"error":"invalid event name"}.
    if (outcome.ok())
      send_text("{\"ok\":true,\"value\":" + to_json_text(outcome.value()) + "}");
    else
      send_text("{\"ok\":false,\"error\":" + json_string_literal(outcome.error()) + "}");
  }

 private:
  GObjectPtr<JSCContext> context_;
  WebKitScriptMessageReply* reply_;
  bool sent_ = false;
};

// What a page whose process ended learns of its calls still in flight.
constexpr const char* kPageGoneText = "the page stopped before the command was answered";

// The origin the engine gives a document at `url`, serialised as the page sees it; empty for
// an address whose origin is opaque.
std::string origin_of_address(const std::string& url) {
  WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(url.c_str());
  if (!origin) return {};
  g_autofree gchar* text = webkit_security_origin_to_string(origin);
  webkit_security_origin_unref(origin);
  return text ? text : "";
}

// The document is what its address says it is: its security origin is the address's own
// (a sandboxed document has an opaque one whatever its address), and it has not relaxed
// its document.domain, after which frames of other origins can call through it.
bool speaks_for_its_address(const CallMessage& call) {
  if (!call.origin || *call.origin == "null" || call.relaxed) return false;
  // href must be set by now: handle_call tests it earlier in the same condition, whose short
  // circuit keeps this from running without it.
  const std::string expected = origin_of_address(*call.href);
  // An empty result means an opaque origin and must fail by itself, or a document reporting an
  // empty origin would match it.
  return !expected.empty() && *call.origin == expected;
}

// The checks go from the document's identity to its permission to the body, so a refused call
// never costs the decoding of a large body. Both refusals use the same text, which does not tell
// the page which check failed.
void handle_call(WindowChannel& channel, const ChannelSetup& setup, const CallMessage& message,
                 std::shared_ptr<Reply> reply) {
  const std::string& command = message.cmd;
  const std::optional<std::string>& href = message.href;
  // Only the document the view shows now, as its top-level frame, in its own name, may call.
  if (!message.token || !href || !message.top || !channel.is_current_document(*message.token) ||
      !speaks_for_its_address(message) || channel.frames_may_speak_for_it()) {
    reply->send(Failure{refusal_text(command)});
    return;
  }
  // The permission table judges by the address, which counts only because it has just been matched
  // against the document's origin.
  const Caller caller{is_local_url(*href, kAssetScheme), *href, setup.label, setup.label};
  if (admit(*setup.acl, command, caller).empty()) {
    reply->send(Failure{refusal_text(command)});
    return;
  }
  Result<CommandBody> body = decode_body(message);
  if (!body) {
    reply->send(Failure{body.error()});
    return;
  }
  // The closure takes over this function's hold on the reply, which lets an answer come after the
  // return. `reply` is empty from here on, so later failures must go through call.answer.
  CommandCall call{command, std::move(body).value(),
                   AnswerChannel([reply = std::move(reply)](const Result<Json>& outcome) { reply->send(outcome); }),
                   setup.app};
  // Names with the facility prefix never reach the application's handler, not even unknown ones.
  if (is_facility_key(command)) {
    if (!handle_facility(channel, call)) call.answer.reject(not_found_text(command));
    return;
  }
  if (!setup.handler || !setup.handler(call)) {
    // A handler may return false after answering, so the rejection is sent only when no answer has
    // been given.
    if (!call.answer.answered()) call.answer.reject(not_found_text(command));
  }
}

}  // namespace

// Calls handed on and not answered yet.
struct WindowChannel::InFlight {
  // Weak, so that the list does not keep a reply alive once its answer channel is gone.
  std::vector<std::weak_ptr<Reply>> replies;

  void add(const std::shared_ptr<Reply>& reply) {
    // Sweeping at each addition keeps the list from growing with finished calls: of four entries
    // with three expired, one stays and the new one makes two.
    std::erase_if(replies, [](const std::weak_ptr<Reply>& held) { return held.expired(); });
    replies.push_back(reply);
  }
};

WindowChannel::WindowChannel(WebKitUserContentManager* manager, ChannelSetup setup)
    : setup_(std::move(setup)),
      manager_(GObjectPtr<WebKitUserContentManager>::retain(manager)),
      in_flight_(std::make_unique<InFlight>()) {
  // The names are read from setup_, since the setup parameter has been moved from.
  add_document_start_script(manager, relay_script(setup_.names), kRelayWorld, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  add_document_start_script(manager, domain_guard_script(setup_.names), nullptr, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kRelayHandler, kRelayWorld);
  // The signal's detail selects this handler's messages and must be the name registered just
  // above.
  const std::string signal = std::string("script-message-with-reply-received::") + kRelayHandler;
  message_received_ =
      SignalConnection(manager, signal.c_str(),
                       G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                      gpointer data) {
                         static_cast<WindowChannel*>(data)->receive(message, reply);
                         return gboolean(TRUE);
                       }),
                       this);
}

// Both signal handlers hold a bare pointer to this channel, so they are disconnected before its
// members go; attach(nullptr) does it for the view.
WindowChannel::~WindowChannel() {
  message_received_.disconnect();
  attach(nullptr);
}

void WindowChannel::attach(WebKitWebView* view) {
  // Disconnecting first keeps a former view from setting load_committed_ once another is attached.
  view_load_changed_.disconnect();
  view_.set(view);
  if (!view) return;
  view_load_changed_ =
      SignalConnection(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<WindowChannel*>(data)->load_committed_ = true;
                       }),
                       this);
}

// Every branch leads to a reply, "null" where there is nothing to tell, so that the relay is not
// left waiting.
void WindowChannel::receive(JSCValue* message, WebKitScriptMessageReply* raw_reply) {
  auto reply = std::make_shared<Reply>(message, raw_reply);
  if (std::optional<CallMessage> call = read_call(message)) {
    // Recorded before the call is handled, so that page_process_gone can find it if the answer is
    // still due.
    in_flight_->add(reply);
    handle_call(*this, setup_, *call, reply);
  } else if (jsc_value_is_object(message) && string_member(message, "kind") == "hello") {
    // A hello from a lower frame must not issue a token: that would replace the top document's
    // token and drop its listeners.
    reply->send_text(true_member(message, "top") ? issue_document_token(true_member(message, "reopened")) : "null");
  } else if (jsc_value_is_object(message) && string_member(message, "kind") == "frame") {
    frame_seen(message);
    reply->send_text("null");
  } else {
    reply->send_text("null");
  }
}

void WindowChannel::frame_seen(JSCValue* message) {
  const std::string id = string_member(message, "id").value_or("");
  if (id.empty()) return;
  // "gone" is applied after "hidden", so a message with both flags leaves the frame out of the
  // set.
  if (true_member(message, "hidden")) hidden_frames_.insert(id);
  if (true_member(message, "gone")) hidden_frames_.erase(id);
  // Once set, this stays until a new token is issued or the page process ends, even if the frame
  // goes away. The exchange limits the log line to once per document.
  if (true_member(message, "joined") && !std::exchange(frame_joined_, true))
    g_message("refusing the document's calls: a frame of another origin joined it through document.domain");
}

void WindowChannel::page_process_gone() {
  // The predicate does the work: it sends the failure to each reply still alive and returns true
  // to empty the list.
  const std::size_t unanswered = std::erase_if(in_flight_->replies, [](const std::weak_ptr<Reply>& held) {
    if (auto reply = held.lock()) reply->send(Failure{kPageGoneText});
    return true;
  });
  if (unanswered > 0) g_message("answered the calls in flight with a failure: the page process ended");
  // With no token held, no call passes is_current_document, and even a hello marked reopened gets
  // a fresh token.
  document_token_.clear();
  listeners_.clear();
  hidden_frames_.clear();
  frame_joined_ = false;
}

std::string WindowChannel::issue_document_token(bool reopened) {
  // Example: a load commits, token A is issued and the flag drops; document.open() then sends a
  // reopened hello and gets A again, listeners intact. Had another load committed in between, the
  // hello would count as a new document's.
  if (reopened && !load_committed_ && !document_token_.empty()) return document_token_;
  load_committed_ = false;
  // A new document: its frames are new too.
  hidden_frames_.clear();
  frame_joined_ = false;
  g_autofree gchar* token = g_uuid_string_random();
  document_token_ = token;
  listeners_.clear();
  return document_token_;
}

bool WindowChannel::is_current_document(std::string_view token) const {
  // Without the first test an empty token would match while no document holds one.
  return !document_token_.empty() && token == document_token_;
}

void WindowChannel::unlisten(const std::string& event, std::int64_t id) {
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(id);
  // deliver_event takes an entry in the map to mean that somebody listens, so an empty set must
  // not stay behind.
  if (it->second.empty()) listeners_.erase(it);
}

void WindowChannel::deliver_event(std::string_view event, const std::string& payload_json) {
  if (!view_.get()) return;
  auto it = listeners_.find(std::string(event));
  if (it == listeners_.end()) return;
  // The final false turns parse errors into a discarded value instead of an exception.
  nlohmann::ordered_json payload = nlohmann::ordered_json::parse(payload_json, nullptr, false);
  if (payload.is_discarded()) {
    g_warning("dropping an event whose payload is not JSON");
    return;
  }
  nlohmann::ordered_json message = {{"event", std::string(event)}, {"payload", std::move(payload)}};
  message["ids"] = it->second;
  deliver_to_document(message.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace));
}

void WindowChannel::deliver_to_document(const std::string& message_json) {
  const GObjectPtr<WebKitWebView> view = view_.get();
  if (!view) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "message", "s", message_json.c_str());
  // The token is captured now and compared when the script runs. Passing the values as arguments,
  // not as part of the source, spares any quoting.
  g_variant_dict_insert(&arguments, "token", "s", document_token_.c_str());
  g_variant_dict_insert(&arguments, "name", "s", setup_.names.event_event().c_str());
  // The view may show another document by the time this runs; only the document whose
  // listeners these are may see it.
  webkit_web_view_call_async_javascript_function(
      view.get(),
      "if (globalThis.__webshellDocumentToken !== token) return false;"
      "document.dispatchEvent(new CustomEvent(name, {detail: message}));"
      "return true;",
      -1, g_variant_dict_end(&arguments), kRelayWorld, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer) {
        g_autoptr(GError) error = nullptr;  // the document went away meanwhile
        // The finish call hands over a value that must be released; on failure it is null and the
        // error is dropped.
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
      },
      nullptr);
}

void add_document_start_script(WebKitUserContentManager* manager, const std::string& source, const char* world,
                               WebKitUserContentInjectedFrames frames) {
  // The null allow and block lists make the script run whatever the document's address.
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                               world, nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                     nullptr);
  // The manager takes its own reference, so the local one is released after this.
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
}

}  // namespace webshell
