/*
 * Answers the built-in page commands from one table that pairs a group and a command with a
 * handler, and builds the permission manifests from the same table. A new row therefore brings its
 * permissions with it, provided its group is in kGroups. A call enters through handle_facility,
 * which compares its name with each row's key and passes the handler's outcome to the call's
 * answer. Handlers that take arguments check them first and return a Failure for a bad one, and
 * only then touch the channel, which holds the listeners and the facts.
 */
#include "shell/channel/facilities.h"

#include <glib.h>

#include <functional>
#include <string>
#include <utility>

#include "shell/channel/window_channel.h"
#include "shell/core/json_text.h"

namespace webshell {
namespace {

// Null stands alike for a body that is not JSON, a body that is no object and an absent key, so
// callers need one test. The pointer leads into the call's own body and is good only while that
// body lives unchanged.
const Json* member(const CommandCall& call, const char* key) {
  const Json* body = std::get_if<Json>(&call.body);
  if (!body || !body->is_object()) return nullptr;
  auto it = body->find(key);
  return it == body->end() ? nullptr : &*it;
}

// Event names are plain: letters, digits, "-", "/", ":" and "_".
Result<std::string> event_name(const CommandCall& call) {
  const Json* event = member(call, "event");
  if (!event || !event->is_string()) return Failure{"missing event name"};
  const std::string name = event->get<std::string>();
  // The loop below finds nothing wrong with an empty name, so it is refused here.
  if (name.empty()) return Failure{"invalid event name"};
  for (char c : name)
    if (!g_ascii_isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_') return Failure{"invalid event name"};
  return name;
}

// The key differs by caller: "handler" when listening, "eventId" when unlistening. Only a JSON
// integer passes; 1.5 and "7" are both refused.
Result<std::int64_t> handler_id(const CommandCall& call, const char* key) {
  const Json* id = member(call, key);
  if (!id || !id->is_number_integer()) return Failure{"missing listener id"};
  return id->get<std::int64_t>();
}

// An absent payload becomes the text null, so that deliver_event, which parses the payload, still
// gets valid JSON.
std::string payload_text(const CommandCall& call) {
  const Json* payload = member(call, "payload");
  return payload ? to_json_text(*payload) : "null";
}

Result<Json> app_name(WindowChannel& channel, CommandCall&) { return Json(channel.facts().name); }
Result<Json> app_version(WindowChannel& channel, CommandCall&) { return Json(channel.facts().version); }
Result<Json> app_identifier(WindowChannel& channel, CommandCall&) { return Json(channel.facts().identifier); }

// The page picks the id and gets it back as the answer. The channel keeps a set of ids per event
// name, so listening twice with one id leaves one entry, which a single unlisten removes.
Result<Json> event_listen(WindowChannel& channel, CommandCall& call) {
  Result<std::string> name = event_name(call);
  if (!name) return Failure{name.error()};
  Result<std::int64_t> id = handler_id(call, "handler");
  if (!id) return Failure{id.error()};
  channel.listen(name.value(), id.value());
  return Json(id.value());
}

// An event or id that nobody registered is no error: the channel ignores it and the page gets null
// all the same.
Result<Json> event_unlisten(WindowChannel& channel, CommandCall& call) {
  Result<std::string> name = event_name(call);
  if (!name) return Failure{name.error()};
  Result<std::int64_t> id = handler_id(call, "eventId");
  if (!id) return Failure{id.error()};
  channel.unlisten(name.value(), id.value());
  return Json(nullptr);
}

Result<Json> event_emit(WindowChannel& channel, CommandCall& call) {
  Result<std::string> name = event_name(call);
  if (!name) return Failure{name.error()};
  channel.emit(name.value(), payload_text(call), {});
  return Json(nullptr);
}

Result<Json> event_emit_to(WindowChannel& channel, CommandCall& call) {
  Result<std::string> name = event_name(call);
  if (!name) return Failure{name.error()};
  const Json* target = member(call, "target");
  // An empty target must be refused here, because emit reads an empty string as every window:
  // emit_to would turn into a broadcast.
  if (!target || !target->is_string() || target->get<std::string>().empty()) return Failure{"missing target label"};
  channel.emit(name.value(), payload_text(call), target->get<std::string>());
  return Json(nullptr);
}

using Handler = Result<Json> (*)(WindowChannel&, CommandCall&);

struct Facility {
  const char* group;
  const char* command;
  Handler handler;
};

// Every facility the shell implements, once.
constexpr Facility kFacilities[] = {
    {"event", "emit", event_emit},      {"event", "emit_to", event_emit_to},    {"event", "listen", event_listen},
    {"event", "unlisten", event_unlisten}, {"app", "name", app_name},           {"app", "version", app_version},
    {"app", "identifier", app_identifier},
};

// The facility groups, in the order their manifests are listed; most have no facility here.
constexpr const char* kGroups[] = {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"};

// "event" and "emit_to" give "plugin:event|emit_to". A call's name must equal this exactly, and
// the prefix is the one is_facility_key tests for.
std::string key_of(const Facility& facility) {
  return std::string("plugin:") + facility.group + "|" + facility.command;
}

// A facility group whose default set grants every command it lists.
Manifest group_manifest(const std::string& group) {
  Manifest manifest{"core:" + group, {}, {}};
  PermissionSet defaults{"default", {}};
  for (const Facility& facility : kFacilities) {
    if (group != facility.group) continue;
    // The permission names follow the command; what they allow or deny is its full key.
    for (PermissionRecord& record : command_permissions(facility.command)) {
      for (std::string& command : record.allow) command = key_of(facility);
      for (std::string& command : record.deny) command = key_of(facility);
      // A record that allows nothing is listed in the manifest but stays out of the default set.
      // The identifier is copied before the record is moved away on the next line.
      if (!record.allow.empty()) defaults.permissions.push_back(record.identifier);
      manifest.permissions.push_back(std::move(record));
    }
  }
  // A group without a row in the table still gets its set, an empty one, because the core set
  // refers to it by name.
  manifest.sets.push_back(std::move(defaults));
  return manifest;
}

}  // namespace

std::vector<Manifest> shell_manifests() {
  Manifest core{"core", {}, {{"default", {}}}};
  // Gives names such as "core:path:default"; they must stay in step with the identifier and the
  // set name that group_manifest builds.
  for (const char* group : kGroups) core.sets[0].permissions.push_back(std::string("core:") + group + ":default");
  std::vector<Manifest> manifests = {std::move(core)};
  for (const char* group : kGroups) manifests.push_back(group_manifest(group));
  return manifests;
}

// True means the call was answered, be it with a value or a failure, so the caller must reject it
// only on false.
bool handle_facility(WindowChannel& channel, CommandCall& call) {
  for (const Facility& facility : kFacilities) {
    if (call.name != key_of(facility)) continue;
    call.answer.answer(facility.handler(channel, call));
    return true;
  }
  return false;
}

}  // namespace webshell
