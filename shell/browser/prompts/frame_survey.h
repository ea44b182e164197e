// What the frames of the view's top-level document may do in its name. The engine names
// neither the frame that asks for a permission nor the one that queries a permission's
// state: both come as the top document's. A cross-origin frame reaches a policy-controlled
// feature (location, camera, microphone, screen) only when a document of the top origin
// delegates it through a frame element's `allow` attribute, so that attribute is what the
// survey looks for. It runs in a script world of its own, out of the page's reach.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace webshell {

struct FrameSurvey {
  bool delegates = false;  // a frame element's `allow` names one of the features asked about
  bool foreign = false;    // a frame shows a document of another origin (or one out of sight)
  std::string origin;      // the top document's security origin as it serialises it
};

// Empty when the document could not be asked (gone, cancelled, no answer): callers refuse.
using FrameSurveyDone = std::function<void(std::optional<FrameSurvey>)>;

// `features` are the feature names of the engine's permission policy ("geolocation",
// "camera", "microphone", "display-capture"). `done` runs once, also when cancelled.
void survey_frames(WebKitWebView* view, const std::vector<std::string>& features, GCancellable* cancellable,
                   FrameSurveyDone done);

}  // namespace webshell
