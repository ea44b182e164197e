/*
 * Learns about a page's frames in two ways: scripts injected into the documents push reports as
 * frames come and go, and a survey script is run in the top document on demand. FramePresence
 * installs the scripts and a message handler on the view's content manager, and receive() turns
 * the messages into a table of frames and one pending dialog notice. A newly committed document
 * empties the table. survey_frames() starts an asynchronous call whose result surveyed() converts
 * for the caller's callback.
 */
#include "shell/browser/prompts/frame_survey.h"

#include <memory>
#include <utility>

#include "shell/browser/browser_resources.h"
#include "shell/core/gobject_ptr.h"

namespace webshell {
namespace {

// The presence script, its message handler and the survey must share this world: a handler
// registered for it does not exist in the page's own world.
constexpr const char* kSurveyWorld = "webshell-frame-survey";
constexpr const char* kPresenceHandler = "webshellFramePresence";
constexpr const char* kNoticeEvent = "webshell-dialog-notice";

// The value is inserted unescaped, so it must hold no quote, backslash or line break. @HANDLER@
// becomes "webshellFramePresence", quotes included.
void fill(std::string& text, const std::string& token, const std::string& value) {
  const std::string literal = "\"" + value + "\"";
  // Searching resumes after the inserted literal, so a value that contained its own token could
  // not loop forever.
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + literal.size()))
    text.replace(at, token.size(), literal);
}

// A null `world` puts the script in the page's own world. The caller owns the returned reference.
WebKitUserScript* frame_script(const char* name, const char* world) {
  std::string source = browser_resource_text(name);
  fill(source, "@HANDLER@", kPresenceHandler);
  fill(source, "@NOTICE_EVENT@", kNoticeEvent);
  return world ? webkit_user_script_new_for_world(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
               : webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
}

// A missing property arrives as a JavaScript undefined, so callers check the type as well as the
// pointer.
GObjectPtr<JSCValue> member(JSCValue* object, const char* name) {
  return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

// Nothing is coerced: a 1 or "true" from the script counts as false.
bool boolean_member(JSCValue* object, const char* name) {
  const GObjectPtr<JSCValue> value = member(object, name);
  return value && jsc_value_is_boolean(value.get()) && jsc_value_to_boolean(value.get());
}

std::string string_member(JSCValue* object, const char* name) {
  const GObjectPtr<JSCValue> value = member(object, name);
  if (!value || !jsc_value_is_string(value.get())) return {};
  gchar* text = jsc_value_to_string(value.get());
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// Takes back the callback that survey_frames() put on the heap; both ways out call it once, then
// it is freed.
void surveyed(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<FrameSurveyDone> done(static_cast<FrameSurveyDone*>(data));
  GError* error = nullptr;
  const GObjectPtr<JSCValue> value = GObjectPtr<JSCValue>::adopt(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error));
  if (error) g_error_free(error);  // the document went away, or the survey was cancelled
  if (!value || !jsc_value_is_object(value.get())) {
    (*done)(std::nullopt);
    return;
  }
  const GObjectPtr<JSCValue> count = member(value.get(), "foreignFramesInShadowRoots");
  // A missing count, a negative one or NaN ends as 0, since each fails the test before the cast;
  // 2.7 would become 2.
  const double foreign_frames = count && jsc_value_is_number(count.get()) ? jsc_value_to_double(count.get()) : 0;
  (*done)(FrameSurvey{boolean_member(value.get(), "delegates"), boolean_member(value.get(), "foreign"),
                      string_member(value.get(), "origin"),
                      foreign_frames > 0 ? static_cast<std::size_t>(foreign_frames) : 0});
}

}  // namespace

FramePresence::FramePresence(WebKitWebView* view, DocumentLifecycle& lifecycle)
    : manager_(GObjectPtr<WebKitUserContentManager>::retain(webkit_web_view_get_user_content_manager(view))),
      script_(frame_script("frame-presence.js", kSurveyWorld)),
      notice_script_(frame_script("dialog-notice.js", nullptr)) {
  webkit_user_content_manager_add_script(manager_.get(), script_);
  webkit_user_content_manager_add_script(manager_.get(), notice_script_);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager_.get(), kPresenceHandler,
                                                                          kSurveyWorld);
  const std::string signal = std::string("script-message-with-reply-received::") + kPresenceHandler;
  signals_.add(manager_.get(), signal.c_str(),
               G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                              gpointer data) {
                 static_cast<FramePresence*>(data)->receive(message);
                 // The sending script holds a promise for the reply; null settles it without
                 // telling the script anything.
                 JSCValue* none = jsc_value_new_null(jsc_value_get_context(message));
                 webkit_script_message_reply_return_value(reply, none);
                 g_object_unref(none);
                 return gboolean(TRUE);
               }),
               this);
  // A new top-level document starts with no frames; the old one's went with it.
  lifecycle.on_committed([this] { frames_.clear(); });
}

FramePresence::~FramePresence() {
  // Disconnected first, so that no message reaches receive() while the rest is taken down.
  signals_.clear();
  webkit_user_content_manager_unregister_script_message_handler_in_world(manager_.get(), kPresenceHandler,
                                                                         kSurveyWorld);
  webkit_user_content_manager_remove_script(manager_.get(), script_);
  webkit_user_content_manager_remove_script(manager_.get(), notice_script_);
  webkit_user_script_unref(script_);
  webkit_user_script_unref(notice_script_);
}

void FramePresence::receive(JSCValue* message) {
  if (!jsc_value_is_object(message)) return;
  const std::string kind = string_member(message, "kind");
  if (kind == "dialog") {
    // One slot only: a newer notice replaces one not yet taken.
    dialog_opener_ = DialogOpener{string_member(message, "origin"), string_member(message, "parent")};
    dialog_notice_ = string_member(message, "detail");
    return;
  }
  // The id keys the table, so a repeated "here" updates its entry and a "gone" for an unknown id
  // changes nothing.
  const std::string id = string_member(message, "id");
  if (id.empty()) return;
  if (kind == "here")
    frames_[id] = Frame{string_member(message, "origin"), string_member(message, "parent"),
                        boolean_member(message, "inShadowTree")};
  else if (kind == "gone")
    frames_.erase(id);
}

std::optional<FramePresence::DialogOpener> FramePresence::take_dialog_opener(const std::string& type,
                                                                             const std::string& message) {
  // Both halves are cleared even when the text does not match, so an old notice cannot be credited
  // to a later dialog. A confirm asking "Leave?" matches only "confirm\nLeave?".
  std::optional<DialogOpener> opener = std::exchange(dialog_opener_, std::nullopt);
  const std::string notice = std::exchange(dialog_notice_, {});
  if (!opener || notice != type + "\n" + message) return std::nullopt;
  return opener;
}

// `parent` is an origin, not a document, so a foreign frame inside a nested frame of the top's
// origin counts too. With two counted here and one in the survey, hides_frames_from() is true.
std::size_t FramePresence::foreign_children_in_shadow_trees(const std::string& top_origin) const {
  std::size_t count = 0;
  for (const auto& [id, frame] : frames_)
    if (frame.in_shadow_tree && frame.origin != top_origin && frame.parent == top_origin) ++count;
  return count;
}

// Unlike the count above, this ignores shadow trees and parents; with no frames reported it is
// false.
bool FramePresence::any_foreign(const std::string& top_origin) const {
  for (const auto& [id, frame] : frames_)
    if (frame.origin != top_origin) return true;
  return false;
}

void survey_frames(WebKitWebView* view, const std::vector<std::string>& features, GCancellable* cancellable,
                   FrameSurveyDone done) {
  // Read on the first survey and kept for later ones.
  static const std::string body = browser_resource_text("frame-survey.js");
  // Arguments cross as numbers, strings and dictionaries only: the names go as one line.
  std::string names;
  // {"camera", "microphone"} becomes "camera microphone"; an empty list gives an empty string.
  for (const std::string& feature : features) names += (names.empty() ? "" : " ") + feature;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "features", "s", names.c_str());
  // The callback moves to the heap because the answer comes after this function has returned;
  // surveyed() owns it from here.
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_dict_end(&arguments), kSurveyWorld,
                                                 nullptr, cancellable, surveyed, new FrameSurveyDone(std::move(done)));
}

}  // namespace webshell
