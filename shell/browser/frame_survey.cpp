/*
 * Runs a bundled script in the view's page and hands its answer, read as a FrameSurvey, to a
 * callback. The call does not wait for the script; done runs later, once, with nullopt when the
 * script fails, is cancelled or returns something other than an object.
 */
#include "shell/browser/frame_survey.h"

#include <memory>
#include <utility>

#include "shell/core/resources.h"

extern "C" GResource* webshell_browser_resources_get_resource(void);

namespace webshell {
namespace {

// A script world of its own: the survey's globals and the page's do not meet.
constexpr const char* kSurveyWorld = "webshell-frame-survey";

// A member that is missing or not a boolean counts as false; the string "true" does too.
bool boolean_member(JSCValue* object, const char* name) {
  g_autoptr(JSCValue) member = jsc_value_object_get_property(object, name);
  return member && jsc_value_is_boolean(member) && jsc_value_to_boolean(member);
}

}  // namespace

void survey_frames(WebKitWebView* view, const std::vector<std::string>& features, GCancellable* cancellable,
                   FrameSurveyDone done) {
  static const std::string body =
      resource_text(webshell_browser_resources_get_resource(), "/webshell/browser/frame-survey.js");
  // Arguments cross as numbers, strings and dictionaries only: the names go as one line.
  std::string names;
  // The features camera and microphone become "camera microphone"; no features give an empty
  // string.
  for (const std::string& feature : features) names += (names.empty() ? "" : " ") + feature;
  GVariantDict arguments;
  g_variant_dict_init(&arguments, nullptr);
  g_variant_dict_insert(&arguments, "features", "s", names.c_str());
  // On the heap because this function returns before the script ends; the callback's unique_ptr
  // frees it.
  auto* pending = new FrameSurveyDone(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, body.c_str(), -1, g_variant_dict_end(&arguments), kSurveyWorld, nullptr, cancellable,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<FrameSurveyDone> done(static_cast<FrameSurveyDone*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(JSCValue) value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value || !jsc_value_is_object(value)) {
          (*done)(std::nullopt);
          return;
        }
        g_autoptr(JSCValue) origin = jsc_value_object_get_property(value, "origin");
        g_autofree gchar* origin_text = origin && jsc_value_is_string(origin) ? jsc_value_to_string(origin) : nullptr;
        (*done)(FrameSurvey{boolean_member(value, "delegates"), boolean_member(value, "foreign"),
                            origin_text ? origin_text : ""});
      },
      pending);
}

}  // namespace webshell
