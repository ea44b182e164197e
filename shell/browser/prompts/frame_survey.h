// What the frames of the view's top-level document may do in its name. The engine names
// neither the frame that asks for a permission nor the one that queries a permission's
// state: both come as the top document's. A cross-origin frame reaches a policy-controlled
// feature (location, camera, microphone, screen) only when a document of the top origin
// delegates it through a frame element's `allow` attribute, so that attribute is what the
// survey looks for. It runs in a script world of its own, out of the page's reach.
#pragma once

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shell/browser/document_lifecycle.h"
#include "shell/core/gobject_ptr.h"
#include "shell/core/signal_connection.h"

namespace webshell {

struct FrameSurvey {
  bool delegates = false;  // a frame element's `allow` names one of the features asked about
  bool foreign = false;    // a frame shows a document of another origin (or one out of sight)
  std::string origin;      // the top document's security origin as it serialises it
  // Frames of another origin held by frame elements the survey saw in open shadow roots of
  // documents of the top's origin.
  std::size_t foreign_frames_in_shadow_roots = 0;
};

// The frames of the view's top-level document as the engine knows them: a script the engine
// runs in every frame's document, in a world of the shell's own, reports each document of a
// frame as it starts, whether or not the top document can see its element (a closed shadow
// root hides it from the survey), and as it goes where the engine lets it: a frame whose
// element is removed goes untold, and counts until the next top-level document (refusing
// more, never less). A frame whose scripts do not run is not reported; it cannot ask for
// anything. Each document also tells which dialog it
// is about to open, with its own origin.
class FramePresence {
 public:
  FramePresence(WebKitWebView* view, DocumentLifecycle& lifecycle);
  ~FramePresence();
  FramePresence(const FramePresence&) = delete;
  FramePresence& operator=(const FramePresence&) = delete;

  // Frames in shadow trees whose document is not of `top_origin` and whose parent's is.
  std::size_t foreign_children_in_shadow_trees(const std::string& top_origin) const;
  // Frames whose document is not of `top_origin`, at any depth.
  bool any_foreign(const std::string& top_origin) const;
  // Whether frames the survey does not account for may act in the top's name.
  bool hides_frames_from(const FrameSurvey& survey) const {
    return foreign_children_in_shadow_trees(survey.origin) > survey.foreign_frames_in_shadow_roots;
  }

  // The document that told it would open a dialog of `type` ("alert", "confirm", "prompt")
  // with `message` just now; asked once per dialog.
  struct DialogOpener {
    std::string origin;  // "null" for an opaque one
    std::string parent;  // the origin of its frame's parent; empty for the top
  };
  std::optional<DialogOpener> take_dialog_opener(const std::string& type, const std::string& message);

 private:
  struct Frame {
    std::string origin;
    std::string parent;  // the origin of the frame's parent document
    bool in_shadow_tree = false;
  };
  void receive(JSCValue* message);

  GObjectPtr<WebKitUserContentManager> manager_;
  WebKitUserScript* script_ = nullptr;         // owned
  WebKitUserScript* notice_script_ = nullptr;  // owned
  std::map<std::string, Frame> frames_;  // by document
  std::optional<DialogOpener> dialog_opener_;
  std::string dialog_notice_;  // "<type>\n<message>" of dialog_opener_
  SignalConnections signals_;
};

// Empty when the document could not be asked (gone, cancelled, no answer): callers refuse.
using FrameSurveyDone = std::function<void(std::optional<FrameSurvey>)>;

// `features` are the feature names of the engine's permission policy ("geolocation",
// "camera", "microphone", "display-capture"). `done` runs once, also when cancelled.
void survey_frames(WebKitWebView* view, const std::vector<std::string>& features, GCancellable* cancellable,
                   FrameSurveyDone done);

}  // namespace webshell
