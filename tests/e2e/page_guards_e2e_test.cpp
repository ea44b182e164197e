// What a document of the panel's tree can do in the panel's name, in the real web view: a
// document.domain relaxed from another script realm still refuses the panel's calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"

namespace {

using e2e::js;
using e2e::Json;
using e2e::wait_for_js;

std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// The panel collects what its frames report.
constexpr const char* kCollector = R"(<!doctype html><script>
  window.reports = [];
  addEventListener('message', e => { if (e.data && e.data.report) window.reports.push(e.data.report); });
</script><body></body>)";

// A refused origin (another port) joins the panel through document.domain and asks the page
// API for an installer start in the panel's name; ?hidden takes the setter of a srcdoc
// frame's first realm, which no script of the shell has seen.
constexpr const char* kJoiningFrame = R"(<!doctype html><body><script>
  const report = r => parent.postMessage({report: r}, '*');
  try {
    if (location.search === '?hidden') {
      const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);
      Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, document.domain);
    } else {
      document.domain = document.domain;
    }
    parent.__KORVI_SHELL__.core.invoke('korvi_update_install', {name: 'PanelSetup.deb'})
        .then(value => report({value}), error => report({error}));
  } catch (error) { report({threw: error.name}); }
</script>)";

// The panel relaxes its document.domain to its own host without the setter of its own realm.
struct Relaxation {
  const char* name;
  const char* script;  // run in the panel; `host` is its host
  const char* frame = "/join";
};
const std::vector<Relaxation> kRelaxations = {
    {"the setter of a same-origin about:blank frame, on the panel's document",
     "const f = document.createElement('iframe'); document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);"},
    {"the about:blank frame's own document, which shares the panel's origin",
     "const f = document.createElement('iframe'); document.body.appendChild(f);"
     "f.contentDocument.domain = host;"},
    {"the setter of a srcdoc frame's first realm, taken before the frame loads",
     "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);"},
    {"both sides through setters no script of the shell has seen",
     "const f = document.createElement('iframe'); f.srcdoc = '<p>x</p>'; document.body.appendChild(f);"
     "Object.getOwnPropertyDescriptor(f.contentWindow.Document.prototype, 'domain').set.call(document, host);",
     "/join?hidden"},
};

TEST(PageGuards, ADomainRelaxedFromAnotherRealmRefusesTheFramesCall) {
  e2e::LoopbackServer server;
  e2e::LoopbackServer other_port;
  other_port.serve_html("/join", kJoiningFrame);
  e2e::TestApp app(server);
  bool opened = false;
  for (const Relaxation& relaxation : kRelaxations) {
    SCOPED_TRACE(relaxation.name);
    const std::string path = "/panel/" + std::to_string(&relaxation - kRelaxations.data());
    server.serve_html(path, kCollector);
    if (!opened) {
      ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url(path))).ok());
      opened = true;
    } else {
      webkit_web_view_load_uri(app.view(), server.url(path).c_str());
      ASSERT_TRUE(e2e::wait_for_load(app.view()));
    }
    WebKitWebView* view = app.view();
    const std::size_t before = app.calls().size();
    // Before: the panel's own call goes through.
    EXPECT_EQ(js(view, "return await window.__KORVI_SHELL__.core.invoke('tts_stop');"),
              Json({{"echo", "tts_stop"}}));
    ASSERT_EQ(app.calls().size(), before + 1);
    js(view, std::string("const host = location.hostname;") + relaxation.script +
                 "const frame = document.createElement('iframe');"
                 "frame.src = " + Json(other_port.url(relaxation.frame)).dump() + ";"
                 "document.body.appendChild(frame); return null;");
    ASSERT_TRUE(wait_for_js(view, "window.reports.length === 1"));
    // The frame reached the page API (the engine joined the two origins) and was refused.
    EXPECT_EQ(js(view, "return window.reports[0];"), Json({{"error", refusal("korvi_update_install")}}));
    // So is the panel itself from then on.
    EXPECT_EQ(js(view, "return await window.__KORVI_SHELL__.core.invoke('tts_stop').then(v => ({v}), e => ({e}));"),
              Json({{"e", refusal("tts_stop")}}));
    EXPECT_EQ(app.calls().size(), before + 1);
  }
}

}  // namespace
