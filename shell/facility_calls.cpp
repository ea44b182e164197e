/*
 * Answers page calls to the built-in facilities from a table keyed by the full command name. Each
 * entry checks the fields it needs in the call's JSON body, then acts on the window or its runtime
 * and returns a result. handle_facility passes that result, value or failure, to the call's answer
 * before it returns.
 */
#include "shell/facility_calls.h"

#include <functional>
#include <map>
#include <string>

#include "shell/json_text.h"
#include "shell/runtime_impl.h"
#include "shell/web_window.h"

namespace webshell {
namespace {

// The pointer leads into the call's own body, so it is valid only while that body is alive and
// unchanged. Null covers a body that is not JSON, one that is not an object, and a missing key.
const Json* member(const CommandCall& call, const char* key) {
  const Json* body = std::get_if<Json>(&call.body);
  if (!body || !body->is_object()) return nullptr;
  auto it = body->find(key);
  return it == body->end() ? nullptr : &*it;
}

// Event names are plain: letters, digits, "-", "/", ":" and "_".
Result<std::string> event_name(const CommandCall& call) {
  // A missing or non-string name and a malformed one get different failures. Letters are ASCII
  // only, so a name like "café" is invalid.
  const Json* event = member(call, "event");
  if (!event || !event->is_string()) return Failure{"missing event name"};
  const std::string name = event->get<std::string>();
  if (name.empty()) return Failure{"invalid event name"};
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return Failure{"invalid event name"};
  return name;
}

Result<std::int64_t> handler_id(const CommandCall& call, const char* key) {
  const Json* id = member(call, key);
  // A number written with a fraction, even 1.0, is stored as floating point and is refused.
  if (!id || !id->is_number_integer()) return Failure{"missing listener id"};
  return id->get<std::int64_t>();
}

std::string payload_text(const CommandCall& call) {
  const Json* payload = member(call, "payload");
  // An event sent without a payload looks the same to listeners as one sent with an explicit null.
  return payload ? to_json_text(*payload) : "null";
}

using Facility = std::function<Result<Json>(WebWindow&, CommandCall&)>;

const std::map<std::string, Facility, std::less<>>& facilities() {
  // Built on the first call and shared by all later ones, so entries must keep no state of a
  // single call; window and call come in as parameters.
  static const std::map<std::string, Facility, std::less<>> table = {
      {"plugin:app|name",
       [](WebWindow& w, CommandCall&) -> Result<Json> { return Json(w.runtime().context().package.name); }},
      {"plugin:app|version",
       [](WebWindow& w, CommandCall&) -> Result<Json> {
         return Json(w.runtime().context().package.version.to_string());
       }},
      {"plugin:app|identifier",
       [](WebWindow& w, CommandCall&) -> Result<Json> { return Json(w.runtime().context().identity.identifier); }},
      {"plugin:event|listen",
       [](WebWindow& w, CommandCall& call) -> Result<Json> {
         Result<std::string> name = event_name(call);
         if (!name) return Failure{name.error()};
         Result<std::int64_t> id = handler_id(call, "handler");
         if (!id) return Failure{id.error()};
         w.listen(name.value(), id.value());
         // The page chooses the id and gets it back; it is the value to send as "eventId", with
         // the same event name, to unlisten.
         return Json(id.value());
       }},
      {"plugin:event|unlisten",
       [](WebWindow& w, CommandCall& call) -> Result<Json> {
         Result<std::string> name = event_name(call);
         if (!name) return Failure{name.error()};
         Result<std::int64_t> id = handler_id(call, "eventId");
         if (!id) return Failure{id.error()};
         w.unlisten(name.value(), id.value());
         return Json(nullptr);
       }},
      {"plugin:event|emit",
       [](WebWindow& w, CommandCall& call) -> Result<Json> {
         Result<std::string> name = event_name(call);
         if (!name) return Failure{name.error()};
         w.runtime().emit(name.value(), payload_text(call));
         return Json(nullptr);
       }},
      {"plugin:event|emit_to",
       [](WebWindow& w, CommandCall& call) -> Result<Json> {
         Result<std::string> name = event_name(call);
         if (!name) return Failure{name.error()};
         const Json* target = member(call, "target");
         // An empty label is refused like a missing one, so a call meant for one target never goes
         // on without a label.
         if (!target || !target->is_string() || target->get<std::string>().empty())
           return Failure{"missing target label"};
         w.runtime().emit(name.value(), payload_text(call), target->get<std::string>());
         return Json(nullptr);
       }},
  };
  return table;
}

}  // namespace

bool handle_facility(WebWindow& window, CommandCall& call) {
  auto it = facilities().find(call.name);
  // The call is left unanswered here, so the caller still has to answer it.
  if (it == facilities().end()) return false;
  call.answer.answer(it->second(window, call));
  return true;
}

}  // namespace webshell
