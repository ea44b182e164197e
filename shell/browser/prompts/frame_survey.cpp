#include "shell/browser/prompts/frame_survey.h"

#include <memory>
#include <utility>

#include "shell/browser/browser_resources.h"
#include "shell/core/gobject_ptr.h"

namespace webshell {
namespace {

constexpr const char* kSurveyWorld = "webshell-frame-survey";

GObjectPtr<JSCValue> member(JSCValue* object, const char* name) {
  return GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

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
  (*done)(FrameSurvey{boolean_member(value.get(), "delegates"), boolean_member(value.get(), "foreign"),
                      string_member(value.get(), "origin")});
}

}  // namespace

void survey_frames(WebKitWebView* view, const std::vector<std::string>& features, GCancellable* cancellable,
                   FrameSurveyDone done) {
  static const std::string body = browser_resource_text("frame-survey.js");
  // Arguments cross as numbers, strings and dictionaries only: the names go as one line.
  std::string names;
  for (const std::string& feature : features) names += (names.empty() ? "" : " ") + feature;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "features", "s", names.c_str());
  webkit_web_view_call_async_javascript_function(view, body.c_str(), -1, g_variant_dict_end(&arguments), kSurveyWorld,
                                                 nullptr, cancellable, surveyed, new FrameSurveyDone(std::move(done)));
}

}  // namespace webshell
