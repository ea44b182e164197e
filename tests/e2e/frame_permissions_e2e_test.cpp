// Permissions and frames in the real web view: the engine hands a frame's permission request
// and state query over as the top document's, so what a frame of another origin may be given
// rests on what the top document's origin delegates to its frames.
#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "harness.h"

namespace {

using e2e::js;
using e2e::Json;
using e2e::wait_for_js;

// Dialogs that ask for a permission, shown now.
std::vector<GtkWidget*> prompts() { return e2e::shown_windows_named("webshell-permission-prompt"); }

// Where the shell keeps the answers given to each origin.
std::string choices_file() {
  const char* data = g_getenv("XDG_DATA_HOME");
  if (!data || !*data) g_error("XDG_DATA_HOME is not set; run the tests through run-under-display.sh");
  const std::string dir =
      std::string(data) + "/" + korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier;
  g_mkdir_with_parents(dir.c_str(), 0700);
  return dir + "/permissions.json";
}

// Everything a frame can ask for, asked as it loads; the answers go to the top document.
constexpr const char* kAskingFrame = R"(<!doctype html><script>
  (async () => {
    const query = name => navigator.permissions.query({name}).then(s => s.state, e => 'threw ' + e.name);
    const answers = {};
    answers.location = await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'),
                                                                                       e => r('error ' + e.code)));
    answers.camera = await navigator.mediaDevices.getUserMedia({video: true})
        .then(s => { s.getTracks().forEach(t => t.stop()); return 'stream'; }, e => e.name);
    answers.notifications = await Notification.requestPermission();
    answers.states = [await query('notifications'), await query('geolocation'), await query('camera')];
    top.postMessage({answers}, '*');
  })();
</script>)";

constexpr const char* kTopAsks = R"(
  const query = name => navigator.permissions.query({name}).then(s => s.state, e => 'threw ' + e.name);
  const states = [await query('notifications'), await query('geolocation'), await query('camera')];
  const camera = await navigator.mediaDevices.getUserMedia({video: true})
      .then(s => { s.getTracks().forEach(t => t.stop()); return 'stream'; }, e => e.name);
  return {states, camera};)";

constexpr const char* kTopAsksMicrophone = R"(
  window.microphone = undefined;
  navigator.mediaDevices.getUserMedia({audio: true})
      .then(s => { s.getTracks().forEach(t => t.stop()); return 'stream'; }, e => e.name)
      .then(v => { window.microphone = v; });
  return null;)";

// The top origin holds location, camera and notifications. A frame of another origin gets
// none of them, however the top document places it; while a frame element of the top origin
// delegates a feature, the top document's own requests for it are refused as well, without a
// prompt, and so is the state of the feature.
TEST(FramePermissions, AFrameOfAnotherOriginNeverHoldsTheTopDocumentsGrants) {
  e2e::LoopbackServer server;
  const std::string frame_url = server.other_origin_url("/frame");
  server.serve_html("/frame", kAskingFrame);
  server.serve_html("/blank", "<!doctype html>");
  const std::string top_origin = "http://127.0.0.1:" + std::to_string(server.port());
  {
    std::ofstream file(choices_file(), std::ios::trunc);
    file << Json({{top_origin + " geolocation", true}, {top_origin + " camera", true},
                  {top_origin + " notifications", true}}).dump();
  }
  const std::string delegating = "<iframe allow='geolocation; camera; microphone' src='" + frame_url + "'></iframe>";
  struct Layout {
    const char* name;
    std::string body;
    bool delegated;
  };
  const std::vector<Layout> layouts = {
      {"plain frame", "<iframe src='" + frame_url + "'></iframe>", false},
      {"delegating frame", delegating, true},
      {"in an open shadow root",
       "<div id=host></div><script>document.getElementById('host').attachShadow({mode: 'open'}).innerHTML = \"" +
           delegating + "\";</script>",
       true},
      {"inside a frame of the top origin", "<iframe srcdoc=\"" + delegating + "\"></iframe>", true},
  };
  for (const Layout& layout : layouts) {
    server.serve_html("/top/" + std::to_string(&layout - layouts.data()),
                      "<!doctype html><script>window.answers = null;"
                      "addEventListener('message', e => { if (e.data.answers) window.answers = e.data.answers; });"
                      "</script>" + layout.body);
  }

  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/blank"))));
  WebKitWebView* view = app.view();
  // Cameras and microphones the engine makes up, so that asking for one reaches the shell.
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(view), TRUE);
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const std::string path = "/top/" + std::to_string(&layout - layouts.data());
    webkit_web_view_load_uri(view, server.url(path).c_str());
    ASSERT_TRUE(wait_for_js(view, "location.pathname === '" + path + "' && window.answers"));
    EXPECT_EQ(js(view, "return window.answers;"),
              Json({{"location", "error 1"},
                    {"camera", "NotAllowedError"},
                    {"notifications", "denied"},
                    {"states", {"prompt", "denied", "denied"}}}));
    // The frame is there, so the top's notification answer is not told; location and camera
    // are the top's while nothing delegates them. (The engine itself tells a page "prompt"
    // for a "denied" it has not met in a request.)
    const Json top = js(view, std::string("return await (async () => {") + kTopAsks + "})();");
    EXPECT_EQ(top["camera"], Json(layout.delegated ? "NotAllowedError" : "stream"));
    EXPECT_EQ(top["states"][0], Json("prompt"));
    for (int held : {1, 2}) {
      if (layout.delegated)
        EXPECT_NE(top["states"][held], Json("granted")) << top;
      else
        EXPECT_EQ(top["states"][held], Json("granted")) << top;
    }
    EXPECT_TRUE(prompts().empty());

    // A question not answered yet is put to the user only while nothing delegates it.
    js(view, kTopAsksMicrophone);
    if (layout.delegated) {
      ASSERT_TRUE(wait_for_js(view, "window.microphone !== undefined"));
      EXPECT_EQ(js(view, "return window.microphone;"), Json("NotAllowedError"));
      EXPECT_TRUE(prompts().empty());
    } else {
      ASSERT_TRUE(e2e::wait_until([] { return prompts().size() == 1; }));
      gtk_dialog_response(GTK_DIALOG(prompts()[0]), GTK_RESPONSE_DELETE_EVENT);
      ASSERT_TRUE(wait_for_js(view, "window.microphone !== undefined"));
      EXPECT_EQ(js(view, "return window.microphone;"), Json("NotAllowedError"));
    }
  }
}

// A top-level document of an opaque origin is told "denied" when it asks for notifications,
// by promise and by callback, however it tries to reach the engine's own function (which
// would take the whole window down); the window goes on working.
TEST(FramePermissions, ASandboxedDocumentAskingForNotificationsIsDeniedAndTheWindowLives) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer::Page page;
  page.headers["Content-Security-Policy"] = "sandbox allow-scripts";
  page.body = "<!doctype html><p>sandboxed</p>";
  server.serve("/sandboxed", page);
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/sandboxed"))));
  EXPECT_EQ(js(app.view(), "return self.origin;"), Json("null"));
  const Json answers = js(app.view(), R"JS(
    const answers = [];
    answers.push(await Notification.requestPermission());
    answers.push(await new Promise(r => Notification.requestPermission(r)));
    try { delete Notification.requestPermission; } catch (e) {}
    try { Notification.requestPermission = null; } catch (e) {}
    try { Object.defineProperty(Notification, 'requestPermission', {value: null}); } catch (e) {}
    answers.push(await Notification.requestPermission());
    return answers;)JS");
  EXPECT_EQ(answers, Json({"denied", "denied", "denied"}));
  EXPECT_EQ(js(app.view(), "return document.querySelector('p').textContent;"), Json("sandboxed"));
}

}  // namespace
