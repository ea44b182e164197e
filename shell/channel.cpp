/*
 * Answers the messages the relay script posts and sends events back to it. A "hello" from a top
 * frame is given a document token; a "call" must present the current one, pass the access list and
 * have its body decoded before it goes to a facility or to the runtime's command handler. The
 * answer may come later, so a shared Reply travels inside the call. Events take the opposite way,
 * as a script run in the relay's world that compares the token first.
 */
#include "shell/channel.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "shell/acl.h"
#include "shell/facility_calls.h"
#include "shell/json_text.h"
#include "shell/runtime_impl.h"
#include "shell/web_window.h"

extern "C" const unsigned char webshell_relay_js[];

namespace webshell {
namespace {

// The whole string, read with its length: a U+0000 inside must not end it early.
std::string string_of(JSCValue* value) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // GLib may give a null pointer for empty bytes, from which a std::string must not be built.
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

// Nothing is converted: a member holding the number 5 gives no value, not "5". A missing member
// reads as undefined and gives no value either.
std::optional<std::string> string_member(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::optional<std::string> out;
  if (jsc_value_is_string(value)) out = string_of(value);
  g_object_unref(value);
  return out;
}

// Only the boolean true counts; truthy values such as 1 or "true" give false.
bool true_member(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  const bool result = jsc_value_is_boolean(value) && jsc_value_to_boolean(value);
  g_object_unref(value);
  return result;
}

// Replies to the relay with JSON text: {"ok":true,"value":...} or {"ok":false,"error":"..."}.
class Reply {
 public:
  // Takes its own references to the context and the reply, since a command may answer long after
  // the signal handler has returned.
  Reply(JSCValue* message, WebKitScriptMessageReply* reply)
      : context_(GObjectPtr<JSCContext>::retain(jsc_value_get_context(message))),
        reply_(webkit_script_message_reply_ref(reply)) {}
  ~Reply() { webkit_script_message_reply_unref(reply_); }
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  void send_text(const std::string& text) {
    JSCValue* value = jsc_value_new_string(context_.get(), text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }
  void send(const Result<Json>& outcome) {
    if (outcome.ok())
      send_text("{\"ok\":true,\"value\":" + to_json_text(outcome.value()) + "}");
    else
      send_text("{\"ok\":false,\"error\":" + json_string_literal(outcome.error()) + "}");
  }

 private:
  GObjectPtr<JSCContext> context_;
  WebKitScriptMessageReply* reply_;
};

// A number as JSON text writes it: integral values within the 64-bit ranges are integers,
// everything else a floating-point number.
Json number_of(double number) {
  if (std::isfinite(number) && std::trunc(number) == number) {
    // The upper bound is 2^64, which no longer fits, so it is excluded; the lower bound below is
    // -2^63, which does fit. Converting a double outside the target's range would be undefined. So
    // 3.0 becomes the integer 3 and -2.0 becomes -2, while 0.5 and 1e20 stay floating-point.
    if (number >= 0 && number < 18446744073709551616.0) return Json(static_cast<std::uint64_t>(number));
    if (number < 0 && number >= -9223372036854775808.0) return Json(static_cast<std::int64_t>(number));
  }
  return Json(number);
}

// The page's arguments as the relay hands them over: an object whose members are all null,
// booleans, numbers or strings (anything else crosses as JSON text).
Result<Json> flat_object_of(JSCValue* value) {
  // An array is an object to JavaScriptCore as well, so it has to be excluded by its own test.
  if (!jsc_value_is_object(value) || jsc_value_is_array(value)) return Failure{"the arguments are not valid JSON"};
  Json object = Json::object();
  gchar** names = jsc_value_object_enumerate_properties(value);
  bool flat = true;
  // The list of names may be null for an object without properties, which gives an empty JSON
  // object. A member of another type ends the loop, but is still released, and the names are freed
  // before the failure is returned.
  for (gchar** name = names; flat && name && *name; ++name) {
    JSCValue* member = jsc_value_object_get_property(value, *name);
    if (jsc_value_is_null(member) || jsc_value_is_undefined(member))
      object[*name] = nullptr;
    else if (jsc_value_is_boolean(member))
      object[*name] = bool(jsc_value_to_boolean(member));
    else if (jsc_value_is_number(member))
      object[*name] = number_of(jsc_value_to_double(member));
    else if (jsc_value_is_string(member))
      object[*name] = string_of(member);
    else
      flat = false;
    g_object_unref(member);
  }
  g_strfreev(names);
  if (!flat) return Failure{"the arguments are not valid JSON"};
  return object;
}

Result<CommandBody> decode_body(JSCValue* message) {
  const std::string kind = string_member(message, "bodyKind").value_or("json");
  if (kind == "bytes") {
    const std::string body = string_member(message, "body").value_or("");
    gsize length = 0;
    guchar* data = g_base64_decode(body.c_str(), &length);
    // The vector copies the decoded bytes, so GLib's buffer can be freed at once.
    Bytes bytes{std::vector<std::uint8_t>(data, data + length)};
    g_free(data);
    return CommandBody(std::move(bytes));
  }
  if (kind == "flat") {
    JSCValue* args = jsc_value_object_get_property(message, "args");
    Result<Json> value = flat_object_of(args);
    g_object_unref(args);
    if (!value) return Failure{value.error()};
    return CommandBody(std::move(value).value());
  }
  // A call without a body gets JSON null. Lone surrogates are replaced first because the parser
  // rejects them, and with exceptions off a syntax error shows as a discarded value.
  Json value = Json::parse(replace_lone_surrogates(string_member(message, "body").value_or("null")), nullptr,
                           /*allow_exceptions=*/false);
  if (value.is_discarded()) return Failure{"the arguments are not valid JSON"};
  return CommandBody(std::move(value));
}

// The order matters: first the document, then the access list, and only then the body, so a
// refused call never has its arguments decoded. Both refusals use the same text, so the page
// cannot tell which check failed.
void handle_call(WebWindow& window, JSCValue* message, std::shared_ptr<Reply> reply) {
  const std::string command = string_member(message, "cmd").value_or("");
  const std::optional<std::string> token = string_member(message, "token");
  const std::optional<std::string> href = string_member(message, "href");
  // Only the document the view shows now, as its top-level frame, may call.
  if (!token || !href || !true_member(message, "top") || !window.is_current_document(*token)) {
    reply->send(Failure{refusal_text(command)});
    return;
  }
  RuntimeImpl& runtime = window.runtime();
  // Whether the caller is local is judged by the address the relay reported, not by anything in
  // the command's arguments.
  const Caller caller{is_local_url(*href, kAssetScheme), *href, window.label(), window.label()};
  std::vector<ResolvedEntry> admitted = admit(runtime.context().acl, command, caller);
  if (admitted.empty()) {
    reply->send(Failure{refusal_text(command)});
    return;
  }
  Result<CommandBody> body = decode_body(message);
  if (!body) {
    reply->send(Failure{body.error()});
    return;
  }
  // The reply moves into the answer channel and lives as long as that does. From here on `reply`
  // is empty, and answers go through call.answer.
  CommandCall call{command, std::move(body).value(),
                   AnswerChannel([reply = std::move(reply)](const Result<Json>& outcome) { reply->send(outcome); }),
                   std::move(admitted), runtime.handle()};
  // A command with a facility key never reaches the runtime's handler, even when no facility takes
  // it.
  if (is_facility_key(command)) {
    if (!handle_facility(window, call)) call.answer.reject(not_found_text(command));
    return;
  }
  const CommandHandler& handler = runtime.handler();
  if (!handler || !handler(call)) {
    // A handler may return false after it has answered; the test keeps a second answer from being
    // sent.
    if (!call.answer.answered()) call.answer.reject(not_found_text(command));
  }
}

gboolean on_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* raw_reply,
                    gpointer data) {
  auto& window = *static_cast<WebWindow*>(data);
  auto reply = std::make_shared<Reply>(message, raw_reply);
  if (!jsc_value_is_object(message)) {
    reply->send_text("null");
    return TRUE;
  }
  const std::string kind = string_member(message, "kind").value_or("");
  if (kind == "hello") {
    // A sub-frame gets "null" in place of a token, so it has none to present with a call.
    if (true_member(message, "top"))
      reply->send_text(window.issue_document_token());
    else
      reply->send_text("null");
  } else if (kind == "call") {
    handle_call(window, message, reply);
  } else {
    reply->send_text("null");
  }
  // TRUE marks the message as handled; the reply itself may still be outstanding.
  return TRUE;
}

}  // namespace

void install_channel(WebWindow& window, WebKitUserContentManager* manager) {
  // The embedded text ends in a NUL that its size does not count.
  add_document_start_script(manager, reinterpret_cast<const char*>(webshell_relay_js), kRelayWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kRelayHandler, kRelayWorld);
  // The signal's detail is the handler's name, so on_message sees messages for this handler only.
  const std::string signal = std::string("script-message-with-reply-received::") + kRelayHandler;
  // The window is passed as a plain pointer, so it must live as long as the manager can emit this
  // signal.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), &window);
}

void deliver_to_document(WebWindow& window, const std::string& token, const std::string& message_json) {
  // Once the view is gone, events are dropped silently.
  if (!window.view()) return;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  // The message travels as an argument and is not pasted into the script's source, so quotes or
  // line breaks in it cannot change the script.
  g_variant_dict_insert(&arguments, "message", "s", message_json.c_str());
  g_variant_dict_insert(&arguments, "token", "s", token.c_str());
  // The view may show another document by the time this runs; only the document whose
  // listeners these are may see it.
  webkit_web_view_call_async_javascript_function(
      window.view(),
      "if (globalThis.__webshellDocumentToken !== token) return false;"
      "document.dispatchEvent(new CustomEvent('__korvi_shell_event', {detail: message}));"
      "return true;",
      -1,
      g_variant_dict_end(&arguments), kRelayWorld, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer) {
        // The script's true or false is not used: an event for a document that has been replaced
        // is dropped and is no error.
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) g_object_unref(value);
        if (error) g_error_free(error);  // the document went away meanwhile
      },
      nullptr);
}

}  // namespace webshell
