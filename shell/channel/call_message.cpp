/*
 * Reads a relay message into a CallMessage, whether it came as one string or as an object, with
 * the same defaults for a missing command or body kind. Of a string only the header is parsed; the
 * body stays in the received bytes and is found by its offset, so a large one is not copied here.
 * What is not a call gives no value.
 */
#include "shell/channel/call_message.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "shell/channel/body_decoding.h"
#include "shell/core/json_text.h"

namespace webshell {
namespace {

// Takes over the caller's reference; the last shared_ptr drops it.
std::shared_ptr<GBytes> hold(GBytes* bytes) { return std::shared_ptr<GBytes>(bytes, g_bytes_unref); }

// The view owns nothing and is valid only while the bytes are held.
std::string_view view_of(GBytes* bytes) {
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return data ? std::string_view(data, size) : std::string_view();
}

std::optional<std::string> string_in(const nlohmann::json& header, const char* name) {
  const auto it = header.find(name);
  if (it == header.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

bool true_in(const nlohmann::json& header, const char* name) {
  const auto it = header.find(name);
  return it != header.end() && it->is_boolean() && it->get<bool>();
}

// "<header JSON>\n<body>": the relay's JSON.stringify writes no line break into the header.
std::optional<CallMessage> read_call_text(std::shared_ptr<GBytes> bytes) {
  const std::string_view text = view_of(bytes.get());
  const size_t split = text.find('\n');
  // For {"kind":"call"} followed by a line break and [1], the break is at index 15, so body_start
  // becomes 16 and the body is [1].
  if (split == std::string::npos) return std::nullopt;
  // A lone surrogate in the command's name is written as its \u escape; it becomes U+FFFD,
  // as when the name is read from a string value.
  const nlohmann::json header =
      nlohmann::json::parse(replace_lone_surrogates(text.substr(0, split)), nullptr, false);
  // A header that fails to parse is a discarded value, not an object, so it is refused here
  // without an exception.
  if (!header.is_object() || string_in(header, "kind") != "call") return std::nullopt;
  CallMessage call;
  call.token = string_in(header, "token");
  call.href = string_in(header, "href");
  call.origin = string_in(header, "origin");
  call.top = true_in(header, "top");
  call.relaxed = true_in(header, "relaxed");
  call.cmd = string_in(header, "cmd").value_or("");
  call.body_kind = string_in(header, "bodyKind").value_or("json");
  if (call.body_kind == "flat") call.body_kind = "json";  // no parsed object comes with a string
  call.text = std::move(bytes);
  call.body_start = split + 1;
  return call;
}

// The member's text when it is a string, `otherwise` when it is not.
GBytes* string_bytes_member(JSCValue* object, const char* name, const char* otherwise) {
  GObjectPtr<JSCValue> value = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
  if (jsc_value_is_string(value.get())) return jsc_value_to_string_as_bytes(value.get());
  // GLib does not copy this text, so `otherwise` must last for the whole run, as the literals
  // passed below do.
  return g_bytes_new_static(otherwise, strlen(otherwise));
}

std::optional<CallMessage> read_call_object(JSCValue* message) {
  if (string_member(message, "kind") != "call") return std::nullopt;
  CallMessage call;
  call.token = string_member(message, "token");
  call.href = string_member(message, "href");
  call.origin = string_member(message, "origin");
  call.top = true_member(message, "top");
  call.relaxed = true_member(message, "relaxed");
  call.cmd = string_member(message, "cmd").value_or("");
  call.body_kind = string_member(message, "bodyKind").value_or("json");
  // A call carries either `args` or `text`, never both. A missing body becomes empty text for
  // bytes and "null" otherwise, which parses to JSON null.
  if (call.body_kind == "flat")
    call.args = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(message, "args"));
  else
    call.text = hold(string_bytes_member(message, "body", call.body_kind == "bytes" ? "" : "null"));
  return call;
}

}  // namespace

// Empty for a flat call, which has no text. The view points into `text`, so the message must
// outlive it.
std::string_view CallMessage::body() const { return text ? view_of(text.get()).substr(body_start) : std::string_view(); }

std::optional<CallMessage> read_call(JSCValue* message) {
  if (jsc_value_is_string(message)) return read_call_text(hold(jsc_value_to_string_as_bytes(message)));
  if (jsc_value_is_object(message)) return read_call_object(message);
  return std::nullopt;
}

}  // namespace webshell
