// The page-to-native command channel in the real web view: who can reach it, what crosses
// it intact, and that every call is answered exactly once.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "harness.h"

namespace {

using e2e::Json;

// Names the application's dispatcher is expected to serve. Together with kFacilities they make up
// the list that RefusedPlaces calls from each refused page, so a name left out here is not tried
// there.
const std::vector<std::string> kCommands = {"korvi_update_begin", "korvi_update_chunk", "korvi_update_install",
                                            "tts_available",      "tts_speak",          "tts_stop"};
// Names the shell answers by itself: ApplicationFacilitiesAnswerTheIdentity calls the plugin:app
// ones and then finds that the dispatcher recorded nothing. An admitted call to one of these
// therefore must not be counted in calls().
const std::vector<std::string> kFacilities = {"plugin:app|name",   "plugin:app|version",    "plugin:app|identifier",
                                              "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen",
                                              "plugin:event|unlisten"};

// The whole refusal text, which the tests compare exactly. The name goes in unescaped and
// untrimmed, so "tts_speak " keeps its trailing space and an embedded NUL stays in the string.
std::string refusal(const std::string& command) { return "Command " + command + " not allowed by ACL"; }

// Splices the script verbatim into a script element in the head, so it runs before the body is
// parsed. The script text must not contain a closing script tag, which would end the element
// early; the intruder page below writes that tag as '<' + '/script>' for this reason.
std::string html(const std::string& head_script, const std::string& body = "") {
  return "<!doctype html><html><head><meta charset=utf-8><script>" + head_script + "</script></head><body>" + body +
         "</body></html>";
}

// Gives the page script `settle(promise)` -> {value} | {error}, and `K`, the page API.
const char* kPrelude = R"JS(
  const K = window.__KORVI_SHELL__;
  const settle = p => p.then(value => ({value: value === undefined ? null : value}), error => ({error}));
)JS";

// Records every event message that reaches the document, whoever listens through the API.
const char* kEventRecorder = R"JS(
  window.rawEvents = [];
  document.addEventListener('__korvi_shell_event', e => window.rawEvents.push(JSON.parse(e.detail)));
)JS";

// Text that would break a careless splice into script or JSON.
const char* kTrickyPayload =
    R"({"received":1,"total":2,"percent":50.5,)"
    R"("text":"q\"b\\s </script><script>window.pwned=1</script> \u2028\u2029 \u0000 پسماند 😀 \u202e",)"
    R"("nested":[null,true,-0.25,{"'":"`${x}`"}]})";

// Each test gets a fresh fixture from gtest, so servers, application and recorded calls start
// anew. The application is created lazily: a test that needs its own command handler calls start()
// first, and the others leave that to open(). Until one of them has run app_ is null, and view(),
// calls(), emit() and js() must not be used.
class Channel : public ::testing::Test {
 protected:
  // Builds the application with the given handler. Without one, an admitted command is answered
  // with its own name, as in {"echo": "tts_stop"}, which is what the tests using the default
  // compare against. Call it before open(), which would otherwise create the application with the
  // default handler.
  void start(webshell::CommandHandler handler = {}) {
    app_ = std::make_unique<e2e::TestApp>(server_, std::move(handler));
  }
  // Opens the page in the window called `label` and remembers the label, so that view() and
  // everything built on it then speak to that window. It fails both when the open itself fails and
  // when no view exists under the label.
  bool open(const webshell::PageLocation& page, const std::string& label = "main") {
    if (!app_) start();
    label_ = label;
    return app_->open(page, label).ok() && view() != nullptr;
  }
  bool open_path(const std::string& path) { return open(webshell::PageLocation::remote(server_.url(path))); }
  // Loads another address in the same view, so the handler and the recorded calls carry over from
  // one document to the next. A count of calls() taken before navigating can be compared with one
  // taken after.
  bool navigate(const std::string& url) {
    webkit_web_view_load_uri(view(), url.c_str());
    return e2e::wait_for_load(view());
  }
  bool reload() {
    webkit_web_view_reload(view());
    return e2e::wait_for_load(view());
  }
  WebKitWebView* view() const { return app_->view(label_); }
  const std::vector<e2e::RecordedCall>& calls() const { return app_->calls(); }
  // The payload is JSON text, not a plain string: "1" arrives in the page as the number 1 and
  // "null" as null.
  void emit(const std::string& event, const std::string& payload) { app_->runtime().handle().emit(event, payload); }
  // Emits from inside the main loop, where the shell hands a delivery to the view before
  // emit returns: a page script run after this reaches the page after that delivery would
  // have, since the web process runs what the view sends in order.
  void emit_in_order(const std::string& event, const std::string& payload) {
    // Lives on this function's stack while the idle callback holds a pointer to it. The loop at
    // the end does not let the function return before `done` is set, which keeps that pointer
    // valid.
    struct Emission {
      Channel* self;
      std::string event, payload;
      bool done = false;
    } emission{this, event, payload};
    // Queues the callback on the default main context, the one that the loop below iterates by
    // passing nullptr. Returning G_SOURCE_REMOVE makes it run once, so the event is emitted a
    // single time.
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* e = static_cast<Emission*>(data);
          e->self->emit(e->event, e->payload);
          e->done = true;
          return G_SOURCE_REMOVE;
        },
        &emission);
    while (!emission.done) g_main_context_iteration(nullptr, TRUE);
  }

  // Runs an async function body in the page (main world unless `world`), with the prelude.
  Json js(const std::string& body, const char* world = nullptr) {
    // The prelude is left out for a named world because it reads the page API, which belongs to
    // the main world. Scripts run in such a world can use neither `K` nor `settle`.
    auto result = e2e::run_js(view(), std::string(world ? "" : kPrelude) + body, world);
    // A script error is a non-fatal failure and the caller carries on with a null value. Tests
    // that go on to index or iterate the result therefore assert its type first.
    EXPECT_TRUE(result.ok()) << result.error() << "\nin:\n" << body;
    return result.ok() ? result.value() : Json();
  }
  // Waits until `expression` is truthy in the page and returns its value.
  Json until(const std::string& expression, int timeout_ms = 10000) {
    Json value;
    // Polls by running the expression as a fresh script each time, without the prelude, so it can
    // only refer to things the page has put on window. On a timeout the last value seen is
    // returned along with a test failure.
    const bool met = e2e::wait_until(
        [&] {
          auto result = e2e::run_js(view(), "return " + expression + ";");
          // A script that fails counts as "not yet" rather than as an error, so an expression may
          // touch objects that the page has still to create.
          if (!result.ok()) return false;
          value = result.value();
          // Follows JavaScript's idea of truth for JSON values: null, false, 0 and "" keep the
          // wait going, while an empty array or object ends it. With "list.length === 4 && list"
          // the value is false until the fourth entry exists, and then the list itself is
          // returned.
          return !(value.is_null() || value == false || value == 0 || (value.is_string() && value.empty()));
        },
        timeout_ms);
    EXPECT_TRUE(met) << "never held: " << expression;
    return value;
  }

  // Declared ahead of app_, so members being destroyed in reverse order takes the application down
  // before the server it was given by reference.
  e2e::LoopbackServer server_;
  e2e::LoopbackServer other_port_;  // the admitted host on a port that is not admitted
  std::unique_ptr<e2e::TestApp> app_;
  std::string label_ = "main";
};

// ---------------------------------------------------------------------------------------------
// Admission

TEST_F(Channel, AdmittedCallReachesTheDispatcherWithItsBody) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Must equal what the page builds with repeat(100000) in the last case. One unit is six two-byte
  // letters and a four-byte emoji, 16 bytes in UTF-8, which makes a text of 1,600,000 bytes.
  const std::string long_text = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "پسماند😀";
    return text;
  }();
  // Pairs what the page passes with what must arrive. An undefined argument becomes an empty
  // object while null stays null, and each lone surrogate half becomes U+FFFD since UTF-8 cannot
  // carry it. The NUL is added through std::string(1, '\0') because a NUL inside a literal would
  // end the text there.
  struct Case {
    const char* args;  // JavaScript expression
    Json body;         // what the dispatcher receives
  } cases[] = {
      {"({text: 'hi', lang: 'fa-IR', rate: 1.5})", {{"text", "hi"}, {"lang", "fa-IR"}, {"rate", 1.5}}},
      {"undefined", Json::object()},
      {"[]", Json::array()},
      {"null", nullptr},
      {"({text: 'q\"b\\\\s </script> \\u2028\\u2029 \\u0000 پسماند 😀', extra: {deep: [1, -2.5, true]}})",
       {{"text", std::string("q\"b\\s </script> \u2028\u2029 ") + std::string(1, '\0') + " پسماند 😀"},
        {"extra", {{"deep", {1, -2.5, true}}}}}},
      {"({text: 'lone \\ud800 and \\udc00 halves'})", {{"text", "lone \uFFFD and \uFFFD halves"}}},
      {"({text: 'پسماند😀'.repeat(100000)})", {{"text", long_text}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // All cases share one document and one call list, so each compares against the count before it
    // to show that exactly one call was added.
    const size_t before = calls().size();
    EXPECT_EQ(js(std::string("return await settle(K.core.invoke('tts_speak', ") + c.args + "));"),
              Json::parse(R"({"value": {"echo": "tts_speak"}})"));
    // Fatal on purpose: the next lines read calls().back(), which is undefined on an empty vector.
    ASSERT_EQ(calls().size(), before + 1);
    EXPECT_EQ(calls().back().name, "tts_speak");
    // Compares parsed values, so key order and number spelling play no part here.
    // NumbersAndKeysArriveAsThePageWroteThem compares the text itself.
    EXPECT_EQ(Json::parse(calls().back().body_json), c.body);
  }
}

// Names that are none of the commands are refused as sent, before the dispatcher sees them.
TEST_F(Channel, UnknownNamesAreRefusedWithTheNameAsSent) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // The names are near misses of real ones: other case, added blanks, a newline or NUL at the end,
  // a prefix, an unlisted facility. The empty string, a name full of quoting characters and the
  // number 42 come last. Each is returned beside its outcome so that the native side can build the
  // expected text from it.
  const Json outcomes = js(R"JS(
    const names = ['TTS_SPEAK', 'tts_speak ', 'tts', ' tts_speak', 'tts_speak\n', 'tts_speak\u0000',
                   'plugin:window|close', 'plugin:event|emit ', 'plugin:EVENT|listen', 'plugin:app|exit',
                   'plugin:app|name\u0000x', '',
                   'a"b\\c\u2028</script>', 42];
    const out = [];
    for (const name of names) out.push({name: String(name), outcome: await settle(K.core.invoke(name, {text: 'x'}))});
    return out;
  )JS");
  ASSERT_TRUE(outcomes.is_array());
  for (const Json& o : outcomes) {
    // The name comes back from the page as String(name), so the number 42 is expected in the
    // refusal as "Command 42 not allowed by ACL", and 'tts_speak\n' with its newline.
    const std::string name = o["name"];
    EXPECT_EQ(o["outcome"], Json({{"error", refusal(name)}})) << "name " << Json(name).dump();
  }
  // Adds one failure for each call that got through, naming it, where a bare check for an empty
  // list would not say which name slipped past.
  for (const e2e::RecordedCall& call : calls()) ADD_FAILURE() << "reached the dispatcher: " << Json(call.name).dump();
}

// One place from which calls must be refused. The page is a function rather than a value because
// the parameters are set up before any fixture, while the servers' addresses are known only once
// the fixture exists.
struct RefusedPlace {
  const char* name;
  std::function<webshell::PageLocation(const e2e::LoopbackServer& admitted, const e2e::LoopbackServer& other)> page;
  const char* label;
};

// Combines the fixture's helpers with gtest's parameter access, so a test body can use both js()
// and GetParam().
class RefusedPlaces : public Channel, public ::testing::WithParamInterface<RefusedPlace> {};

// A page outside the admitted origins (or in another window) reaches nothing: no command, no
// facility, no events, and the dispatcher sees no call.
TEST_P(RefusedPlaces, EveryCommandAndFacilityIsRefused) {
  server_.serve_html("/panel", html(""));
  other_port_.serve_html("/panel", html(""));
  ASSERT_TRUE(open(GetParam().page(server_, other_port_), GetParam().label));
  ASSERT_EQ(js("return typeof K;"), "object") << "the page API is injected in every top-level document";
  // The expression yields "undefined" whether window.webkit, its handlers or this one handler is
  // absent. DocumentTokensDieWithTheirDocument reaches the same handler from the shell's isolated
  // world, so the point here is that page scripts cannot see it.
  EXPECT_EQ(js("return typeof (window.webkit && window.webkit.messageHandlers &&"
               "               window.webkit.messageHandlers.webshellChannel);"),
            "undefined");
  // Installed by a script after the load, since some of these places, such as the data: document
  // and about:blank, have no page of the test's own to carry it. It has to be in place before the
  // emission at the end.
  js(kEventRecorder);

  // Builds the list as JSON and pastes its text into the script, where it is also a valid
  // JavaScript array literal. The same list then drives the comparison, so both sides cover the
  // same names.
  Json keys = Json::array();
  for (const auto& key : kCommands) keys.push_back(key);
  for (const auto& key : kFacilities) keys.push_back(key);
  // One argument object with text, event, handler, eventId and target serves all the keys, so the
  // loop needs no special case for the event facilities. The API's helper functions are then tried
  // as well, because they are a second way to the same facilities.
  const Json outcomes = js("const keys = " + keys.dump() + R"JS(;
    const out = {};
    for (const key of keys) out[key] = await settle(K.core.invoke(key, {text: 'x', event: 'korvi://update-progress',
                                                                      handler: 1, eventId: 1, target: 'main'}));
    out.getName = await settle(K.app.getName());
    out.getVersion = await settle(K.app.getVersion());
    out.getIdentifier = await settle(K.app.getIdentifier());
    out.listen = await settle(K.event.listen('korvi://update-progress', () => {}));
    out.emit = await settle(K.event.emit('korvi://update-progress', {}));
    out.emitTo = await settle(K.event.emitTo('main', 'korvi://update-progress', {}));
    return out;
  )JS");
  for (const auto& key : keys) EXPECT_EQ(outcomes[key.get<std::string>()], Json({{"error", refusal(key)}})) << key;
  // Maps each helper to the facility it calls. The refusal names the facility, not the helper:
  // getName() fails with "Command plugin:app|name not allowed by ACL".
  const std::pair<const char*, const char*> helpers[] = {
      {"getName", "plugin:app|name"},     {"getVersion", "plugin:app|version"},
      {"getIdentifier", "plugin:app|identifier"}, {"listen", "plugin:event|listen"},
      {"emit", "plugin:event|emit"},      {"emitTo", "plugin:event|emit_to"}};
  for (const auto& [helper, key] : helpers) EXPECT_EQ(outcomes[helper], Json({{"error", refusal(key)}})) << helper;
  EXPECT_TRUE(calls().empty());

  // No listener could be registered, so an emission reaches nothing in this document.
  emit_in_order("korvi://update-progress", R"({"received":1,"total":2,"percent":50})");
  // The empty list is conclusive only because emit_in_order came before: had the event been
  // delivered, it would have reached the document ahead of this script. With a plain emit() the
  // list might be empty merely because the event was still under way.
  EXPECT_EQ(js("return window.rawEvents;"), Json::array());
}

// The rows vary what admission depends on: the host name, the port, the window label and the kind
// of document. The last argument turns the row's name into the test's name, and gtest accepts only
// letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Channel, RefusedPlaces,
    ::testing::Values(
        RefusedPlace{"AnotherHostName",
                     [](const auto& admitted, const auto&) {
                       return webshell::PageLocation::remote(admitted.other_origin_url("/panel"));
                     },
                     "main"},
        RefusedPlace{"AnotherPortOfTheAdmittedHost",
                     [](const auto&, const auto& other) { return webshell::PageLocation::remote(other.url("/panel")); },
                     "main"},
        RefusedPlace{"AdmittedOriginInAnotherWindow",
                     [](const auto& admitted, const auto&) {
                       // The very address that is admitted in the window "main", so the label
                       // alone is what gets this one refused.
                       return webshell::PageLocation::remote(admitted.url("/panel"));
                     },
                     "popup"},
        RefusedPlace{"DataDocument",
                     [](const auto&, const auto&) {
                       // A data: document has an opaque origin, which matches no server address.
                       return webshell::PageLocation::remote("data:text/html,<!doctype html><p>data</p>");
                     },
                     "main"},
        RefusedPlace{"BlankDocument",
                     [](const auto&, const auto&) { return webshell::PageLocation::remote("about:blank"); }, "main"},
        RefusedPlace{"AdmittedOriginInAWindowLabelledMainInCapitals",
                     [](const auto& admitted, const auto&) {
                       // Differs from an admitted page only in the capital letter of the label,
                       // which shows that labels are compared with regard to case.
                       return webshell::PageLocation::remote(admitted.url("/panel"));
                     },
                     "Main"},
        RefusedPlace{"LocalPageInAnotherWindow",
                     [](const auto&, const auto&) { return webshell::PageLocation::local("index.html"); }, "popup"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Frames and page-side tampering

// Probes every way a cross-origin frame has towards the channel and reports what it saw to
// the top document by postMessage. It nests two more frames that run the same probe: a
// sandboxed srcdoc frame of its own origin and an opaque data: frame.
const char* kIntruder = R"JS(
  function probe(where, admitted) {
    const seen = {where: where};
    const attempt = (name, action) => {
      try { seen[name] = action(); } catch (error) { seen[name] = 'threw ' + error.name; }
    };
    const callEvent = () => new CustomEvent('__korvi_shell_call', {
      detail: JSON.stringify({id: 1, cmd: 'tts_speak', kind: 'json'}) + '\n{"text":"from a frame"}'});
    seen.replies = [];
    document.addEventListener('__korvi_shell_reply', e => seen.replies.push(String(e.detail)));
    attempt('ownShell', () => typeof window.__KORVI_SHELL__);
    attempt('webkit', () => typeof window.webkit);
    attempt('handler', () => typeof (window.webkit && window.webkit.messageHandlers &&
                                      window.webkit.messageHandlers.webshellChannel));
    attempt('forgedPost', () => {
      window.webkit.messageHandlers.webshellChannel.postMessage({kind: 'call', token: '', href: admitted, top: true,
        cmd: 'tts_speak', bodyKind: 'json', body: '{"text":"from a frame"}'});
      return 'posted';
    });
    attempt('ownDocumentEvent', () => { document.dispatchEvent(callEvent()); return 'dispatched'; });
    attempt('topShell', () => typeof top.__KORVI_SHELL__);
    attempt('topInvoke', () => { top.__KORVI_SHELL__.core.invoke('tts_speak', {text: 'from a frame'}); return 'called'; });
    attempt('topDocumentEvent', () => { top.document.dispatchEvent(callEvent()); return 'dispatched'; });
    attempt('topWindowEvent', () => { top.dispatchEvent(callEvent()); return 'dispatched'; });
    attempt('parentMessage', () => {
      parent.postMessage({kind: 'call', cmd: 'tts_speak', args: {text: 'from a frame'}}, '*');
      return 'posted';
    });
    attempt('popup', () => String(window.open(admitted)));
    setTimeout(() => top.postMessage({report: seen}, '*'), 300);
  }
)JS";

// The host page embeds a frame of another origin, which runs the probe itself and creates three
// more frames that run it too. All four report to the host by postMessage, the one way open to
// them, and the host then makes a call of its own to show that the channel still works.
TEST_F(Channel, CrossOriginInnerFrameCannotReachTheChannel) {
  const std::string admitted = server_.url("/host");
  // Collects only messages that carry a `report`. The probe's own attempt to pass a call to its
  // parent by postMessage has none, so it does not disturb the count.
  server_.serve_html("/host", html(R"JS(
    window.reports = [];
    addEventListener('message', e => { if (e.data && e.data.report) window.reports.push(e.data.report); });
  )JS", "<iframe src='" + server_.other_origin_url("/intruder") + "'></iframe>"));
  // The nested frames get the probe through probe.toString(), so all four run the same code. They
  // differ in origin: the first sandbox keeps allow-same-origin, the second drops it and becomes
  // opaque, and the third is a data: document.
  server_.serve_html("/intruder", html(std::string(kIntruder) + R"JS(
    const admitted = )JS" + Json(admitted).dump() + R"JS(;
    probe('cross-origin frame', admitted);
    const nested = (sandbox, how) => {
      const frame = document.createElement('iframe');
      if (sandbox !== null) frame.sandbox = sandbox;
      const source = '<script>' + probe.toString() + 'probe(' + JSON.stringify(how) + ', ' +
                     JSON.stringify(admitted) + ');<' + '/script>';
      if (how === 'data frame') frame.src = 'data:text/html,' + encodeURIComponent(source);
      else frame.srcdoc = source;
      document.documentElement.appendChild(frame);
    };
    addEventListener('DOMContentLoaded', () => {
      nested('allow-scripts allow-same-origin', 'sandboxed srcdoc frame');
      nested('allow-scripts', 'opaque srcdoc frame');
      nested(null, 'data frame');
    });
  )JS"));
  ASSERT_TRUE(open_path("/host"));

  // Four reports are due: one from the intruder and one from each of its three nested frames. If
  // the wait times out the value is false, whose size() is 1, so the assertion below ends the test
  // before the loop indexes it.
  const Json reports = until("window.reports.length === 4 && window.reports");
  ASSERT_EQ(reports.size(), 4u);
  for (const Json& seen : reports) {
    SCOPED_TRACE(seen.dump());
    // The attempts did run.
    EXPECT_EQ(seen["ownDocumentEvent"], "dispatched");
    // Confirms that the probe got as far as posting to its parent. Without these two checks a
    // frame whose script never ran properly could pass for one that was kept out.
    EXPECT_EQ(seen["parentMessage"], "posted");
    EXPECT_EQ(seen["ownShell"], "undefined");
    EXPECT_EQ(seen["webkit"], "undefined");
    EXPECT_EQ(seen["handler"], "undefined");
    // The attempt throws before it can post, because window.webkit does not exist in the frame, so
    // the recorded text starts with "threw" instead of being "posted".
    EXPECT_NE(seen["forgedPost"], "posted");
    // The probe stores a failed attempt as "threw " and the error's name. rfind with position 0 is
    // a test for that prefix: it gives 0 when the text starts with "threw" and npos otherwise.
    for (const char* reach : {"topShell", "topInvoke", "topDocumentEvent", "topWindowEvent"})
      EXPECT_EQ(seen[reach].get<std::string>().rfind("threw", 0), 0u) << reach;
    // window.open returned null, and String(null) is "null": the frame did not get a window on the
    // admitted address.
    EXPECT_EQ(seen["popup"], "null");
    // The probe listens for replies in its own document and reports 300 ms after its attempts,
    // which leaves a reply time to show up here.
    EXPECT_EQ(seen["replies"], Json::array());
  }
  // The top document's own call goes through afterwards, and is the only one that arrived.
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json::parse(R"({"value":{"echo":"tts_stop"}})"));
  // The frames all tried tts_speak and the host called tts_stop, so a single recorded call named
  // tts_stop rules out each of their attempts.
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].name, "tts_stop");
  // The top document is still the host page: no frame has navigated it away.
  EXPECT_STREQ(webkit_web_view_get_uri(view()), admitted.c_str());
}

// A document whose security origin is not its address's (a sandboxed one is opaque) does
// not speak for that address, so the address admits nothing.
TEST_F(Channel, ASandboxedDocumentOnAnAdmittedAddressIsRefused) {
  // The two policies differ only in allow-same-origin. Without it the document's origin is opaque
  // and self.origin is the string "null", not a JSON null; with it the origin is that of the
  // server.
  struct Case {
    const char* policy;
    Json origin;   // self.origin as the document sees it
    bool admitted;
  } cases[] = {
      {"sandbox allow-scripts", "null", false},
      {"sandbox allow-scripts allow-same-origin", Json(server_.url("")), true},
  };
  // Needed before the loop, because calls() is read ahead of the first open and app_ would still
  // be null.
  start();
  bool opened = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    e2e::LoopbackServer::Page page;
    page.headers["Content-Security-Policy"] = c.policy;
    page.body = html("");
    // Serves the same path again with the new policy, so the address is identical in both cases
    // and only the document's origin changes.
    server_.serve("/sandboxed", page);
    const size_t before = calls().size();
    // The first case opens the window and the second navigates it, so both documents run in one
    // view and add to one call list.
    ASSERT_TRUE(opened ? navigate(server_.url("/sandboxed")) : open_path("/sandboxed"));
    opened = true;
    EXPECT_EQ(js("return self.origin;"), c.origin);
    // One name belongs to the dispatcher and the other to the shell itself, which shows that both
    // kinds are held to the same admission.
    for (const std::string& command : {std::string("korvi_update_begin"), std::string("plugin:app|name")}) {
      const Json outcome = js("return await settle(K.core.invoke(" + Json(command).dump() + ", {}));");
      // For the admitted document it is enough that the outcome is not the refusal; what the
      // command answers is left open here.
      if (c.admitted)
        EXPECT_FALSE(outcome.contains("error") && outcome["error"] == refusal(command)) << outcome;
      else
        EXPECT_EQ(outcome, Json({{"error", refusal(command)}}));
    }
    // Of the two calls only korvi_update_begin goes to the dispatcher, as the shell answers
    // plugin:app|name, so an admitted document adds one call and not two.
    EXPECT_EQ(calls().size(), before + (c.admitted ? 1 : 0));
  }
}

// Once the panel relaxes document.domain, a frame on another port that does the same can
// reach the panel's page API; neither it nor the panel is heard from then on.
TEST_F(Channel, CallsAreRefusedOnceTheDocumentDomainIsRelaxed) {
  // The iframe starts out without an address. It is given one only after the panel has relaxed its
  // domain, so the frame's script finds the panel already prepared.
  server_.serve_html("/relaxed", html(R"JS(
    window.reports = [];
    addEventListener('message', e => { if (e.data && e.data.report) window.reports.push(e.data.report); });
  )JS", "<iframe id=f></iframe>"));
  // Assigning document.domain to itself looks idle but drops the port from the origin comparison,
  // so two documents on the same host with different ports may reach each other once both have
  // done it. The frame reports in any case: a value, an error, or the name of the exception if
  // access was denied.
  other_port_.serve_html("/frame", html(R"JS(
    const report = r => parent.postMessage({report: r}, '*');
    try {
      document.domain = document.domain;
      parent.__KORVI_SHELL__.core.invoke('tts_speak', {text: 'from another port'})
          .then(value => report({value}), error => report({error}));
    } catch (error) { report({threw: error.name}); }
  )JS"));
  ASSERT_TRUE(open_path("/relaxed"));
  // Before: the panel's calls go through.
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json::parse(R"({"value":{"echo":"tts_stop"}})"));
  // The order inside this script matters: relax first, then load the frame, then call. The panel's
  // own call is refused from here on, although the same call went through a moment earlier.
  EXPECT_EQ(js("document.domain = document.domain;"
               "document.getElementById('f').src = " + Json(other_port_.url("/frame")).dump() + ";"
               "return await settle(K.core.invoke('tts_stop'));"),
            Json({{"error", refusal("tts_stop")}}));
  const Json reports = until("window.reports.length === 1 && window.reports");
  ASSERT_EQ(reports.size(), 1u);
  // The frame reached the page API (the engine still lets document.domain join origins) and
  // was refused.
  EXPECT_EQ(reports[0], Json({{"error", refusal("tts_speak")}}));
  // Only the call made before the relaxation is recorded; neither the panel's second call nor the
  // frame's reached the dispatcher.
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].name, "tts_stop");
}

// document.open() takes the document's listeners away and starts the shell's scripts again;
// calls made before, across and after it are all answered. Between an open and the first
// write nobody takes a call, which is refused at once.
TEST_F(Channel, CallsAcrossDocumentOpenAreAllAnswered) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Five calls are made at different moments: before the open, between the open and the first
  // write, after the close, after a later turn of the event loop, and after the second write and
  // close. Settling each promise before Promise.all keeps one refusal from hiding the other
  // answers.
  const Json answers = js(R"JS(
    const answers = [settle(K.core.invoke('tts_stop'))];
    document.open();
    answers.push(settle(K.core.invoke('tts_stop')));
    document.write('<p>written</p>');
    document.close();
    answers.push(settle(K.core.invoke('tts_stop')));
    // An implicit open: write after the document was closed.
    await new Promise(resolve => setTimeout(resolve, 0));
    answers.push(settle(K.core.invoke('tts_stop')));
    document.write('<p>again</p>');
    document.close();
    answers.push(settle(K.core.invoke('tts_stop')));
    return await Promise.all(answers);
  )JS");
  ASSERT_TRUE(answers.is_array());
  ASSERT_EQ(answers.size(), 5u);
  const Json answered = Json::parse(R"({"value":{"echo":"tts_stop"}})");
  for (size_t i = 0; i < answers.size(); ++i) {
    // Index 1 is the call made between document.open() and the first write. It may be answered
    // normally or refused with this text, and both count as an answer; the other four must
    // succeed.
    if (i == 1 && answers[i] == Json({{"error", "the shell is not listening to this document"}})) continue;
    EXPECT_EQ(answers[i], answered) << i;
  }
}

// What a page can override before it calls: the calling document's address is read where the
// page cannot reach, so a refused page stays refused.
std::string overriding_script(const std::string& admitted_url) {
  // Builds a head script that tries each override in turn and records in window.overrides either
  // the resulting value or "threw " and the error's name. A test can thus tell which ones took
  // hold. Code that runs later in the page must expect JSON, Promise, CustomEvent and the event
  // methods to be replaced.
  return "const admitted = " + Json(admitted_url).dump() + ";" + R"JS(
    window.overrides = {};
    const attempt = (name, action) => {
      try { window.overrides[name] = action(); } catch (error) { window.overrides[name] = 'threw ' + error.name; }
    };
    const admittedOrigin = new URL(admitted).origin;
    attempt('window.origin', () => { Object.defineProperty(window, 'origin', {get: () => admittedOrigin}); return window.origin; });
    attempt('location.href', () => { Object.defineProperty(location, 'href', {get: () => admitted}); return location.href; });
    attempt('Location.prototype', () => {
      for (const name of ['href', 'origin', 'host', 'hostname', 'port', 'protocol', 'toString'])
        Object.defineProperty(Location.prototype, name, {get: () => admitted, configurable: true});
      return String(location);
    });
    attempt('document.URL', () => { Object.defineProperty(document, 'URL', {get: () => admitted}); return document.URL; });
    attempt('document.documentURI', () => {
      Object.defineProperty(document, 'documentURI', {get: () => admitted}); return document.documentURI; });
    attempt('history.pushState', () => { history.pushState(null, '', admitted); return location.href; });
    attempt('window.webkit', () => {
      window.webkit = {messageHandlers: {webshellChannel: {postMessage: () => Promise.resolve('{"ok":true,"value":"forged"}')}}};
      return typeof window.webkit.messageHandlers.webshellChannel;
    });
    attempt('window.__KORVI_SHELL__', () => {
      window.__KORVI_SHELL__ = {core: {invoke: () => Promise.resolve('forged')}};
      return window.__KORVI_SHELL__.core.invoke === undefined ? 'gone' : 'kept';
    });
    attempt('CustomEvent', () => { window.CustomEvent = function () { throw new Error('replaced'); }; return 'replaced'; });
    attempt('JSON', () => {
      JSON.stringify = () => '{"id":1,"cmd":"tts_speak","kind":"json","top":true,"href":"' + admitted + '"}';
      JSON.parse = () => ({id: 1, ok: true, value: 'forged'});
      return 'replaced';
    });
    attempt('dispatchEvent', () => {
      EventTarget.prototype.dispatchEvent = function () { return true; };
      EventTarget.prototype.addEventListener = function () {};
      return 'replaced';
    });
    attempt('Promise', () => { window.Promise = function () { throw new Error('replaced'); }; return 'replaced'; });
  )JS";
}

// The page's own calls after its overrides.
const char* kCallAfterOverrides = R"JS(
  window.outcome = {};
  const shell = window.__KORVI_SHELL__;
  shell.core.invoke('tts_speak', {text: 'after overrides'}).then(
      value => { window.outcome.invoke = {value}; }, error => { window.outcome.invoke = {error}; });
  shell.app.getName().then(value => { window.outcome.name = {value}; }, error => { window.outcome.name = {error}; });
)JS";

// The page is served under another origin and claims the admitted address in each way it can. The
// fakes answer "forged", so an outcome with that value would mean that the page API used a
// replaced object, and a normal echo would mean that the claimed address was believed.
TEST_F(Channel, OverridesBeforeCallingLeaveARefusedPageRefused) {
  const std::string admitted = server_.url("/panel");
  // The calls are appended to the same script element, so they run directly after the overrides
  // and before anything else in the page.
  server_.serve_html("/tampering", html(overriding_script(admitted) + kCallAfterOverrides));
  ASSERT_TRUE(open(webshell::PageLocation::remote(server_.other_origin_url("/tampering"))));
  const Json outcome = until("window.outcome.invoke && window.outcome.name && window.outcome");
  EXPECT_EQ(outcome["invoke"], Json({{"error", refusal("tts_speak")}}));
  EXPECT_EQ(outcome["name"], Json({{"error", refusal("plugin:app|name")}}));
  const Json overrides = js("return window.overrides;");
  // What a page can override did take hold in its own world; the rest refused to change.
  EXPECT_EQ(overrides["window.origin"], server_.url("")) << overrides.dump();
  EXPECT_EQ(overrides["document.URL"], admitted) << overrides.dump();
  EXPECT_EQ(overrides["window.webkit"], "object") << overrides.dump();
  // Browsers define href on the location object itself as non-configurable, so redefining it
  // throws a TypeError.
  EXPECT_EQ(overrides["location.href"], "threw TypeError") << overrides.dump();
  // pushState only accepts addresses of the document's own origin, and the admitted address
  // belongs to another one.
  EXPECT_EQ(overrides["history.pushState"], "threw SecurityError") << overrides.dump();
  EXPECT_EQ(overrides["window.__KORVI_SHELL__"], "kept") << overrides.dump();

  // A hand-made call event whose header claims the admitted address, the top frame and a token.
  const auto forged = e2e::run_js(view(), R"JS(
    const answers = [];
    const iframe = document.createElement('iframe');
    document.body.appendChild(iframe);
    const clean = iframe.contentWindow;  // untouched built-ins of the same origin
    clean.EventTarget.prototype.addEventListener.call(document, '__korvi_shell_reply', e => answers.push(clean.JSON.parse(e.detail)));
    const header = clean.JSON.stringify({id: 77, cmd: 'tts_speak', kind: 'json', href: )JS" +
                                      Json(admitted).dump() + R"JS(, top: true, token: 'guessed'});
    clean.EventTarget.prototype.dispatchEvent.call(document,
        new clean.CustomEvent('__korvi_shell_call', {detail: header + '\n{"text":"forged"}'}));
    for (let i = 0; i < 200 && answers.length === 0; i++) await new clean.Promise(r => setTimeout(r, 10));
    return answers;
  )JS");
  ASSERT_TRUE(forged.ok()) << forged.error();
  // Exactly one reply, with the id that the event chose and the ordinary refusal text: the href,
  // top and token fields in its header gained it nothing.
  EXPECT_EQ(forged.value(), Json::parse(R"([{"id": 77, "ok": false, "error": "Command tts_speak not allowed by ACL"}])"));
  EXPECT_TRUE(calls().empty());
}

// A page that replaces built-ins (polyfills, hostile libraries) does not break its own calls:
// the page API took its references at document start.
TEST_F(Channel, OverridesOfAnAdmittedPageDoNotBreakItsOwnCalls) {
  const std::string admitted = server_.url("/panel");
  // The third script uses the `shell` constant declared by kCallAfterOverrides, so the parts must
  // stay in this order within one script element. It adds a listen and an emit, which covers the
  // event path under the same replaced built-ins.
  server_.serve_html("/panel", html(overriding_script(admitted) + kCallAfterOverrides + R"JS(
    shell.event.listen('page:ping', e => { window.outcome.event = e.payload; }).then(
        () => shell.event.emit('page:ping', {n: 1}), error => { window.outcome.event = {error}; });
  )JS"));
  ASSERT_TRUE(open_path("/panel"));
  const Json outcome = until("window.outcome.invoke && window.outcome.name && window.outcome.event && window.outcome");
  EXPECT_EQ(outcome["invoke"], Json::parse(R"({"value": {"echo": "tts_speak"}})"));
  EXPECT_EQ(outcome["name"], Json::parse(R"({"value": "Korvi-waste-management"})"));
  EXPECT_EQ(outcome["event"], Json::parse(R"({"n": 1})"));
  ASSERT_FALSE(calls().empty());
  EXPECT_EQ(calls()[0].name, "tts_speak");
  // The page's replaced JSON.stringify returns a fixed text with an id and a command in it. Seeing
  // the real argument here shows that the page API serialised it with the original function.
  EXPECT_EQ(calls()[0].body_json, R"({"text":"after overrides"})");
}

// ---------------------------------------------------------------------------------------------
// Documents come and go

TEST_F(Channel, NavigatingFromAnAdmittedPageToARefusedOriginRefusesItsCalls) {
  // The same server answers /panel under both host names, so the two documents have the same
  // content and differ only in origin.
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  EXPECT_EQ(js("window.marker = 'first document'; return await settle(K.core.invoke('tts_stop'));"),
            Json::parse(R"({"value":{"echo":"tts_stop"}})"));

  ASSERT_TRUE(navigate(server_.other_origin_url("/panel")));
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json({{"error", refusal("tts_stop")}}));

  // Back again: a fresh document (no page cache), admitted once more.
  webkit_web_view_go_back(view());
  // go_back only starts the navigation. Without this wait the next script could still run in the
  // refused document.
  ASSERT_TRUE(e2e::wait_for_load(view()));
  EXPECT_STREQ(webkit_web_view_get_uri(view()), server_.url("/panel").c_str());
  // The marker was set on the first document's window. Finding it undefined shows that this is a
  // newly created document and not the old one restored.
  EXPECT_EQ(js("return [window.marker === undefined, await settle(K.core.invoke('tts_stop'))];"),
            Json::parse(R"([true, {"value":{"echo":"tts_stop"}}])"));
  // One call from each visit to the admitted page; the one made in between, on the refused origin,
  // did not arrive.
  ASSERT_EQ(calls().size(), 2u);
}

// A held call of a document that is gone, answered late, must not settle a call of the next
// document, although both documents numbered their first call alike.
TEST_F(Channel, ALateAnswerForAnOldDocumentSettlesNothingInTheNewOne) {
  // Shared between the test and the handler, because the application is a fixture member and
  // outlives the locals of the test body.
  auto held = std::make_shared<std::vector<webshell::AnswerChannel>>();
  start([held](webshell::CommandCall& call) {
    if (call.name == "tts_speak") {
      // Moving the answer out and returning true leaves the call open for as long as the channel
      // is kept. Letting the channel go instead would answer the call with an error, as the
      // "dropped" mode in EveryCallIsAnsweredExactlyOnceWhateverTheHandlerDoes shows.
      held->push_back(std::move(call.answer));
    } else {
      call.answer.resolve("immediate");
    }
    return true;
  });
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Returns null and not the promise: js() waits for what the script returns, and this call is not
  // going to be answered while its document exists.
  js("K.core.invoke('tts_speak', {text: 'old document'}); return null;");
  // The reload must not start before the call has arrived, or there would be no old answer to send
  // late.
  ASSERT_TRUE(e2e::wait_until([&] { return held->size() == 1; }));

  ASSERT_TRUE(reload());
  js(R"JS(
    window.replies = [];
    document.addEventListener('__korvi_shell_reply', e => window.replies.push(JSON.parse(e.detail)));
    K.core.invoke('tts_speak', {text: 'new document'}).then(v => { window.settled = {value: v}; },
                                                            e => { window.settled = {error: e}; });
    return null;
  )JS");
  ASSERT_TRUE(e2e::wait_until([&] { return held->size() == 2; }));

  (*held)[0].resolve("for the old document");
  // This round trip serves as a barrier. It is made after the old answer was sent, so by the time
  // it completes a misdirected answer would already have settled the new document's call, which
  // the next line checks.
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json({{"value", "immediate"}}));
  EXPECT_EQ(js("return window.settled === undefined;"), true);
  (*held)[1].resolve("for the new document");
  EXPECT_EQ(until("window.settled"), Json({{"value", "for the new document"}}));
  // The raw replies are checked as well as the promise, so an old answer that reached the document
  // but matched no call would be noticed too.
  EXPECT_EQ(js("return window.replies.map(r => r.value);"), Json::parse(R"(["immediate", "for the new document"])"));
}

// The native side's own checks, seen from the shell's isolated world (where only the shell's
// relay runs): a token dies with its document or when a newer one is issued, and a call that
// does not come from the top frame is refused.
TEST_F(Channel, DocumentTokensDieWithTheirDocument) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  const char* relay_world = "webshell-relay";
  const std::string post = R"JS(
    const channel = window.webkit.messageHandlers.webshellChannel;
    const call = (token, top) => channel.postMessage({kind: 'call', token: token, href: location.href, top: top,
                                                      origin: self.origin, cmd: 'tts_stop', bodyKind: 'json',
                                                      body: '{}'});
  )JS";
  // Plays the relay's part by hand: "hello" yields a token, and each call then resolves to a JSON
  // text with `ok` and either `value` or `error`. The three calls differ in a single point each, a
  // good token, the same token but not from the top frame, and no token.
  const Json first = js(post + R"JS(
    const token = await channel.postMessage({kind: 'hello', top: true});
    return {token, admitted: JSON.parse(await call(token, true)),
            notTop: JSON.parse(await call(token, false)), noToken: JSON.parse(await call(undefined, true))};
  )JS", relay_world);
  ASSERT_TRUE(first["token"].is_string());
  EXPECT_EQ(first["admitted"], Json::parse(R"({"ok": true, "value": {"echo": "tts_stop"}})"));
  EXPECT_EQ(first["notTop"], Json::parse(R"({"ok": false, "error": "Command tts_stop not allowed by ACL"})"));
  EXPECT_EQ(first["noToken"], Json::parse(R"({"ok": false, "error": "Command tts_stop not allowed by ACL"})"));
  // The relay's own token was replaced by the one issued above.
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json({{"error", refusal("tts_stop")}}));

  // The new document brings a new relay with a token of its own, so the page's calls are accepted
  // again.
  ASSERT_TRUE(reload());
  EXPECT_EQ(js("return await settle(K.core.invoke('tts_stop'));"), Json::parse(R"({"value":{"echo":"tts_stop"}})"));
  // Uses the token issued to the document before the reload. dump() gives it back with its quotes,
  // ready to stand as a JavaScript string.
  const Json stale = js(post + "return JSON.parse(await call(" + first["token"].dump() + ", true));", relay_world);
  EXPECT_EQ(stale, Json::parse(R"({"ok": false, "error": "Command tts_stop not allowed by ACL"})"));
  // Two of the six calls arrive: the one sent by hand with a good token and the page's call after
  // the reload. The four others were refused before the dispatcher.
  EXPECT_EQ(calls().size(), 2u);
}

// ---------------------------------------------------------------------------------------------
// Bodies

TEST_F(Channel, RawByteBodiesArriveAsBytesOfTheirViewOnly) {
  auto count = std::make_shared<int>(0);
  // Answers a byte body with its length and a hash that the page computes in the same way, so the
  // bytes themselves need not be sent back. For bytes 3 and 10 the hash is 3, then 3 * 31 + 10 =
  // 103.
  start([count](webshell::CommandCall& call) {
    ++*count;
    if (const auto* bytes = std::get_if<webshell::Bytes>(&call.body)) {
      // Needs 64 bits: before the remainder is taken the sum can reach about 31,000,000,441. That
      // is also well below 2^53, so the page's floating-point arithmetic gives the same number
      // exactly.
      std::uint64_t sum = 0;
      for (std::uint8_t b : bytes->data) sum = (sum * 31 + b) % 1000000007u;
      call.answer.resolve({{"bytes", bytes->data.size()}, {"hash", sum}});
    } else {
      // A byte body that arrived as JSON would end up here, and its differently shaped answer
      // would fail the comparison with the page's expectation.
      call.answer.resolve({{"json", std::get<webshell::Json>(call.body)}});
    }
    return true;
  });
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // The views matter most: uint8View covers 300 bytes from offset 100 and dataView 7 bytes from
  // offset 3 of the same 1000-byte buffer, so sending the whole buffer would change both length
  // and hash. The others cover an empty body, two-byte elements and 1,048,577 bytes.
  const Json outcomes = js(R"JS(
    const hash = view => {
      const bytes = new Uint8Array(view.buffer || view, view.byteOffset || 0, view.byteLength);
      let sum = 0;
      for (const b of bytes) sum = (sum * 31 + b) % 1000000007;
      return {bytes: bytes.length, hash: sum};
    };
    const buffer = new ArrayBuffer(1000);
    new Uint8Array(buffer).forEach((_, i, a) => { a[i] = (i * 7 + 3) & 255; });
    const big = new Uint8Array((1 << 20) + 1).map((_, i) => (i * 13) & 255);
    const cases = {
      arrayBuffer: buffer,
      uint8View: new Uint8Array(buffer, 100, 300),
      empty: new Uint8Array(0),
      int16: new Int16Array([1, -1, 256, 32767, -32768]),
      dataView: new DataView(buffer, 3, 7),
      overOneMiB: big,
    };
    const out = {};
    for (const [name, body] of Object.entries(cases))
      out[name] = {expected: hash(body), got: await settle(K.core.invoke('tts_available', body))};
    return out;
  )JS");
  ASSERT_TRUE(outcomes.is_object());
  for (const auto& [name, o] : outcomes.items()) EXPECT_EQ(o["got"], Json({{"value", o["expected"]}})) << name;
  EXPECT_EQ(*count, 6);
}

TEST_F(Channel, ArgumentsThatCannotBeSerialisedRejectWithATextAndReachNothing) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Covers values on which JSON.stringify throws, and a function and a symbol, for which it
  // returns undefined without throwing. Those two must reject as well, unlike a plain undefined
  // argument, which is sent as an empty object.
  const Json outcomes = js(R"JS(
    const cyclic = {text: 'x'}; cyclic.self = cyclic;
    const cases = {
      bigint: {text: 'x', n: 10n},
      cyclic: cyclic,
      bareBigint: 10n,
      func: () => 1,
      symbol: Symbol('x'),
      throwingToJSON: {toJSON() { throw new Error('no JSON for you'); }},
      throwingGetter: {get text() { throw new RangeError('getter'); }},
    };
    const out = {};
    for (const [name, body] of Object.entries(cases)) {
      const outcome = await settle(K.core.invoke('tts_speak', body));
      out[name] = 'value' in outcome ? 'resolved' : typeof outcome.error + ':' + outcome.error;
    }
    return out;
  )JS");
  ASSERT_TRUE(outcomes.is_object());
  EXPECT_EQ(outcomes.size(), 7u);
  for (const auto& [name, text] : outcomes.items()) {
    const std::string outcome = text;
    // The page reports a rejection as its type, a colon and its text. The prefix "string:" means
    // the page received a plain string and not an Error object, and as the prefix is 7 characters
    // long, a greater size means that the text is not empty.
    EXPECT_EQ(outcome.rfind("string:", 0), 0u) << name << ": " << outcome;
    EXPECT_GT(outcome.size(), 7u) << name;
  }
  EXPECT_TRUE(calls().empty());
}

// The page may hand the relay call events of its own making, bypassing the page API: they are
// judged like any other call, and malformed ones are answered with a text or not at all.
TEST_F(Channel, HandMadeCallEventsAreJudgedLikeAnyOther) {
  auto seen = std::make_shared<std::vector<std::string>>();
  start([seen](webshell::CommandCall& call) {
    const auto* bytes = std::get_if<webshell::Bytes>(&call.body);
    // Notes what kind of body arrived, for example "tts_stop bytes:4" or "tts_stop object". The
    // JSON alternative is read only when there are no bytes, since std::get throws on the wrong
    // one.
    seen->push_back(call.name + (bytes ? " bytes:" + std::to_string(bytes->data.size())
                                       : " " + std::string(std::get<Json>(call.body).type_name())));
    call.answer.resolve(nullptr);
    return true;
  });
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Replies are gathered in a list per id, so a second answer to the same event would show as a
  // second entry. An event is a header line, a newline and the body, with bytes in base64.
  const Json replies = js(R"JS(
    const replies = {};
    document.addEventListener('__korvi_shell_reply', e => {
      const reply = JSON.parse(e.detail);
      (replies[reply.id] = replies[reply.id] || []).push(reply.ok ? {value: reply.value} : {error: reply.error});
    });
    const send = detail => document.dispatchEvent(new CustomEvent('__korvi_shell_call', {detail}));
    const header = (id, cmd, kind) => JSON.stringify({id, cmd, kind});
    send(header(901, 'tts_stop', 'json') + '\n{"not json');
    send(header(902, 'tts_stop', 'bytes') + '\n' + btoa('four'));
    send(header(903, 'tts_stop', 'something else') + '\n{}');
    send(header(904, 'tts_stop', 'json') + '\n' + '['.repeat(200000) + ']'.repeat(200000));
    send(header(905, 'tts_nope', 'json') + '\n{}');
    send(header('906', 'tts_stop', 'json') + '\n{}');       // id not a number: ignored
    send(header(907.5, 'tts_stop', 'json') + '\n{}');       // nor a whole one
    send(JSON.stringify({id: 908, cmd: 'tts_stop'}));        // no body line
    document.dispatchEvent(new CustomEvent('__korvi_shell_call', {detail: {id: 909}}));  // not text
    send(header(910, 'tts_stop', 'json') + '\n{}');         // the last: every earlier answer is in
    for (let i = 0; i < 500 && !replies[910]; i++) await new Promise(r => setTimeout(r, 10));
    return replies;
  )JS");
  // Ids 906 to 909 are absent because those events are ignored: their id is a string or a
  // fraction, the body line is absent, or the detail is no text. An unknown kind such as that of
  // 903 is read as JSON. Call 910 is sent last, so its answer means that the earlier ones have had
  // theirs.
  EXPECT_EQ(replies, Json::parse(R"({
    "901": [{"error": "the arguments are not valid JSON"}],
    "902": [{"value": null}],
    "903": [{"value": null}],
    "904": [{"error": "the arguments are nested too deeply"}],
    "905": [{"error": "Command tts_nope not allowed by ACL"}],
    "910": [{"value": null}]})"));
  // Only 902, 903 and 910 get as far as the handler; the invalid, too deeply nested and unknown
  // calls are answered before it.
  EXPECT_EQ(*seen, (std::vector<std::string>{"tts_stop bytes:4", "tts_stop object", "tts_stop object"}));
}

// Hand-made call events, as a page can send them: `send(id, cmd, kind, body)` and
// `answer(id)` for the reply the relay gives.
const char* kHandMade = R"JS(
  const replies = {};
  document.addEventListener('__korvi_shell_reply', e => {
    const reply = JSON.parse(e.detail);
    replies[reply.id] = reply.ok ? {value: reply.value} : {error: reply.error};
  });
  const send = (id, cmd, kind, body) => document.dispatchEvent(new CustomEvent('__korvi_shell_call',
      {detail: JSON.stringify({id, cmd, kind}) + '\n' + body}));
  const answer = async id => {
    for (let i = 0; i < 3000 && !replies[id]; i++) await new Promise(r => setTimeout(r, 10));
    return replies[id];
  };
)JS";

// A body nested without end, or larger than any call carries, is answered with a short
// failure and never decoded; the program stays.
TEST_F(Channel, DeepAndHugeBodiesAreRefusedWithAShortText) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Sends three bodies nested 100,000 levels deep and two just over 64 MiB (67,108,864 bytes), one
  // of bytes and one of JSON. The deep ones go to two event facilities and to a command, because
  // both routes have to apply the bound.
  const Json answers = js(std::string(kHandMade) + R"JS(
    const deep = n => '['.repeat(n) + ']'.repeat(n);
    send(1, 'plugin:event|emit', 'json', '{"event":"x","payload":' + deep(100000) + '}');
    send(2, 'plugin:event|emit_to', 'json', '{"target":"main","event":"x","payload":' + deep(100000) + '}');
    send(3, 'tts_speak', 'json', '{"text":"hi","extra":' + deep(100000) + '}');
    send(4, 'tts_speak', 'bytes', 'A'.repeat((64 << 20) + 4));
    send(5, 'tts_speak', 'json', '{"text":"' + 'x'.repeat(64 << 20) + '"}');
    return [await answer(1), await answer(2), await answer(3), await answer(4), await answer(5)];
  )JS");
  const Json deep = {{"error", "the arguments are nested too deeply"}};
  const Json large = {{"error", "the arguments are too large"}};
  EXPECT_EQ(answers, Json::array({deep, deep, deep, large, large}));
  EXPECT_TRUE(calls().empty());
  // Nesting well inside the bound crosses intact, there and back.
  EXPECT_EQ(js(R"JS(
    let payload = 'core';
    for (let i = 0; i < 200; i++) payload = [payload];
    const heard = new Promise(resolve => K.event.listen('deep', e => resolve(e.payload)));
    await K.event.emit('deep', payload);
    return JSON.stringify(await heard) === JSON.stringify(payload);
  )JS"),
            true);
}

// Arguments reach the dispatcher as the page's JSON text writes them: numbers exactly, with
// their integer or floating-point form, and keys whole.
TEST_F(Channel, NumbersAndKeysArriveAsThePageWroteThem) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // The body is sent as raw text because the page's own numbers would lose digits:
  // 9007199254740993 is 2^53 + 1 and would turn into ...992 as a double. The other large values
  // are the limits of unsigned and signed 64-bit integers. 1e3 may come back as 1000.0 but must
  // not become the integer 1000.
  struct Case {
    const char* body;      // JSON text of the call
    const char* received;  // the dispatcher's body, written out
  } cases[] = {
      {R"({"total":18446744073709551615})", R"({"total":18446744073709551615})"},
      {R"({"total":9007199254740993})", R"({"total":9007199254740993})"},
      {R"({"total":-9223372036854775808})", R"({"total":-9223372036854775808})"},
      {R"({"total":1e3})", R"({"total":1000.0})"},
      {R"({"total":5.0})", R"({"total":5.0})"},
      {R"({"filename":"a.deb","total":12})", R"({"filename":"a.deb","total":12})"},
      {R"({"text\u0000x":"hi"})", R"({"text\u0000x":"hi"})"},
      {R"({"text":"hi","text\u0000":"other"})", R"({"text":"hi","text\u0000":"other"})"},
  };
  // All cases run in one document, so each gets an id of its own and cannot be confused with the
  // answer to an earlier one.
  int id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const size_t before = calls().size();
    ++id;
    EXPECT_EQ(js(std::string(kHandMade) + "send(" + std::to_string(id) + ", 'tts_speak', 'json', " +
                 Json(c.body).dump() + "); return await answer(" + std::to_string(id) + ");"),
              Json::parse(R"({"value": {"echo": "tts_speak"}})"));
    ASSERT_EQ(calls().size(), before + 1);
    // Compares text and not parsed values, because as JSON values 1000.0 and 1000 are equal and
    // the difference would go unnoticed.
    EXPECT_EQ(calls().back().body_json, c.received);
  }
  // Through the page API itself.
  js("return await K.core.invoke('tts_speak', {'text\\u0000x': 'hi', rate: 1.5, n: 7});");
  // The keys arrive sorted, since the body is written out again on the native side: the page wrote
  // text, rate, n and the record has n, rate, text.
  EXPECT_EQ(calls().back().body_json, R"({"n":7,"rate":1.5,"text\u0000x":"hi"})");
}

// ---------------------------------------------------------------------------------------------
// Events

TEST_F(Channel, PageEmissionReachesItsOwnListenerIntact) {
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // The payload's JSON text is pasted in as a JavaScript expression. The barrier event is emitted
  // last and waited for, so that an event wrongly delivered from the emission to 'elsewhere' would
  // already be in the list.
  const Json got = js(std::string("const payload = ") + kTrickyPayload + R"JS(;
    const heard = [];
    await K.event.listen('page:ping', e => heard.push({event: e.event, payload: e.payload}));
    const emitted = await settle(K.event.emit('page:ping', payload));
    const toSelf = await settle(K.event.emitTo('main', 'page:ping', 'to main'));
    const toOther = await settle(K.event.emitTo('elsewhere', 'page:ping', 'to elsewhere'));
    await K.event.listen('page:barrier', () => heard.push('barrier'));
    await K.event.emit('page:barrier');
    for (let i = 0; i < 500 && !heard.includes('barrier'); i++) await new Promise(r => setTimeout(r, 10));
    return {emitted, toSelf, toOther, heard, notInjected: window.pwned === undefined};
  )JS");
  const Json payload = Json::parse(kTrickyPayload);
  EXPECT_EQ(got["emitted"], Json({{"value", nullptr}}));
  EXPECT_EQ(got["toSelf"], Json({{"value", nullptr}}));
  // Emitting to a window label that this page does not have still resolves with null; the emitter
  // is not told that nobody heard it.
  EXPECT_EQ(got["toOther"], Json({{"value", nullptr}}));
  // Holds the broadcast and the one addressed to "main", in the order they were emitted, and
  // nothing of the one sent to "elsewhere".
  EXPECT_EQ(got["heard"], Json::array({{{"event", "page:ping"}, {"payload", payload}},
                                       {{"event", "page:ping"}, {"payload", "to main"}},
                                       "barrier"}));
  // The payload contains a script element that sets window.pwned; it crossed as text and did not
  // run.
  EXPECT_EQ(got["notInjected"], true);
}

TEST_F(Channel, NativeEmissionReachesAListeningDocumentIntact) {
  server_.serve_html("/panel", html(kEventRecorder));
  ASSERT_TRUE(open_path("/panel"));
  js(R"JS(
    window.heard = [];
    await K.event.listen('korvi://update-progress', e => window.heard.push(e.payload));
    return null;
  )JS");
  // Emitted first and with no listener. The recorder sees raw messages, so its list further down
  // shows whether this event was sent to the document at all.
  emit("not-listened", "1");
  emit("korvi://update-progress", kTrickyPayload);
  EXPECT_EQ(until("window.heard.length && window.heard"), Json::array({Json::parse(kTrickyPayload)}));
  // Only the event that was listened for reached the document, so the selection happens before
  // delivery and not in the page API.
  EXPECT_EQ(js("return window.rawEvents.map(m => m.event);"), Json::array({"korvi://update-progress"}));
  EXPECT_EQ(js("return window.pwned === undefined;"), true);
  // Emitted on another thread, while the main thread is not iterating its loop (so the other
  // thread could take the context): it still reaches the document, from the main loop.
  webshell::AppHandle handle = app_->runtime().handle();
  std::thread([&] { handle.emit("korvi://update-progress", R"({"received":1,"total":2,"percent":50})"); }).join();
  EXPECT_EQ(until("window.heard.length === 2 && window.heard[1]"), Json::parse(R"({"received":1,"total":2,"percent":50})"));
}

TEST_F(Channel, UnlistenStopsDeliveryToThatListenerOnly) {
  server_.serve_html("/panel", html(kEventRecorder));
  ASSERT_TRUE(open_path("/panel"));
  // The counters and the unlisten function are kept on window because each js() call runs as a
  // separate function and shares nothing else with the next.
  js(R"JS(
    window.heard = {a: 0, b: 0, barrier: 0};
    window.unlistenA = await K.event.listen('x:tick', () => window.heard.a++);
    await K.event.listen('x:tick', () => window.heard.b++);
    await K.event.listen('x:barrier', () => window.heard.barrier++);
    return null;
  )JS");
  emit("x:tick", "1");
  emit("x:barrier", "null");
  // The barrier event follows the tick, so once it has been counted the tick has been delivered
  // too. Waiting on the tick counters alone could not show that no further delivery was coming.
  EXPECT_EQ(until("window.heard.barrier === 1 && window.heard"), Json::parse(R"({"a":1,"b":1,"barrier":1})"));

  EXPECT_EQ(js("return await settle(window.unlistenA());"), Json({{"value", nullptr}}));
  emit("x:tick", "2");
  emit("x:barrier", "null");
  // The second tick raises only b, from 1 to 2, while a stays at 1: the two listeners on the same
  // event are told apart.
  EXPECT_EQ(until("window.heard.barrier === 2 && window.heard"), Json::parse(R"({"a":1,"b":2,"barrier":2})"));
  // Calling the unlisten function again is harmless.
  EXPECT_EQ(js("return await settle(window.unlistenA());"), Json({{"value", nullptr}}));
}

TEST_F(Channel, AReloadedDocumentHasNoListenersUntilItListensAgain) {
  server_.serve_html("/panel", html(kEventRecorder));
  ASSERT_TRUE(open_path("/panel"));
  js("await K.event.listen('korvi://update-progress', () => {}); return null;");
  emit("korvi://update-progress", "1");
  // Shows that the old document did receive the event, so its absence after the reload is due to
  // the reload.
  until("window.rawEvents.length");

  ASSERT_TRUE(reload());
  // Listens only to the barrier. The recorder in the page's head has run again and starts with an
  // empty list, so a progress event in it could only have come after the reload.
  js("window.heard = []; await K.event.listen('x:barrier', () => window.heard.push('barrier')); return null;");
  emit("korvi://update-progress", "2");
  emit("x:barrier", "null");
  until("window.heard.length");
  EXPECT_EQ(js("return window.rawEvents.map(m => m.event);"), Json::array({"x:barrier"}));

  js("await K.event.listen('korvi://update-progress', e => window.heard.push(e.payload)); return null;");
  emit("korvi://update-progress", "3");
  // Listening again restores delivery, and only for what is emitted from then on: the 2 emitted in
  // between is not delivered afterwards.
  EXPECT_EQ(until("window.heard.length === 2 && window.heard"), Json::parse(R"(["barrier", 3])"));
}

// The listeners of a document belong to it: while the view moves on to a refused origin the
// old document's events must not show up there, not even in the window between the new
// document's start and the shell learning of it.
TEST_F(Channel, EventsForTheOldDocumentDoNotReachTheNextOne) {
  server_.serve_html("/panel", html(""));
  // The recorder sits in the head of the next page, so it is listening from the first moments of
  // that document, the very span in which a misdirected event would arrive.
  server_.serve_html("/foreign", html(kEventRecorder));
  ASSERT_TRUE(open_path("/panel"));
  js("await K.event.listen('korvi://update-progress', () => {}); return null;");

  // Emit every millisecond while the navigation runs.
  struct Ticker {
    // Stands on the test's stack and is read by the timer callback, so the timer must be removed
    // before the test returns.
    e2e::TestApp* app = nullptr;
    int emitted = 0;
  } ticker{app_.get()};
  const guint source = g_timeout_add(
      1,
      +[](gpointer data) -> gboolean {
        auto* t = static_cast<Ticker*>(data);
        t->app->runtime().handle().emit("korvi://update-progress", R"({"secret":"of the old document"})");
        ++t->emitted;
        return G_SOURCE_CONTINUE;
      },
      &ticker);
  webkit_web_view_load_uri(view(), server_.other_origin_url("/foreign").c_str());
  const bool loaded = e2e::wait_for_load(view());
  // Go on emitting into the new document for a while. Each tick hands its delivery to the
  // view at once, so the script below reaches the page after all of them.
  const int at_load = ticker.emitted;
  // Waits for another 50 ticks and not for a fixed time, so a slow machine still emits enough into
  // the new document.
  e2e::wait_until([&] { return ticker.emitted >= at_load + 50; });
  // Comes before the assertions, because a failing ASSERT returns from the test and would leave
  // the timer pointing at a dead Ticker.
  g_source_remove(source);
  ASSERT_TRUE(loaded);
  // Guards against an empty success: if the timer had hardly fired, an empty event list would
  // prove nothing.
  ASSERT_GT(ticker.emitted, 10);
  EXPECT_EQ(js("return window.rawEvents;"), Json::array());
}

// ---------------------------------------------------------------------------------------------
// Facilities and page policies

TEST_F(Channel, ApplicationFacilitiesAnswerTheIdentity) {
  server_.serve_html("/panel", html(""));
  // Asks for each identity value both through the helper and by direct invoke. The direct calls
  // also pass an unneeded object and three raw bytes, which must make no difference to the answer.
  const std::string probe = R"JS(
    return [await K.app.getName(), await K.app.getVersion(), await K.app.getIdentifier(),
            await K.core.invoke('plugin:app|name'), await K.core.invoke('plugin:app|version', {ignored: true}),
            await K.core.invoke('plugin:app|identifier', new Uint8Array(3))];
  )JS";
  const Json expected = Json::parse(R"(["Korvi-waste-management", "1.0.0", "io.korvi.desktop.waste-management",
                                        "Korvi-waste-management", "1.0.0", "io.korvi.desktop.waste-management"])");
  ASSERT_TRUE(open_path("/panel"));
  EXPECT_EQ(js(probe), expected);
  // The same view moves from the server's page to the application's local page, which must be
  // admitted to the facilities as well.
  ASSERT_TRUE(navigate("app://localhost/index.html"));
  EXPECT_EQ(js(probe), expected);
  EXPECT_TRUE(calls().empty());
}

struct PolicyCase {
  const char* name;
  const char* policy;
  // Set where the policy forbids inline script; the test then serves the same script as a file
  // from the page's own origin.
  bool external_script;
};

class PagePolicies : public Channel, public ::testing::WithParamInterface<PolicyCase> {};

TEST_P(PagePolicies, APanelUnderAContentSecurityPolicyCanStillCall) {
  // Runs while the head is being parsed and uses a command, a facility and a listener together.
  // Promise.all settles only when all three have, so window.outcome also tells that the listener
  // is registered and the later emission can be heard.
  const std::string script = R"JS(
    window.outcome = null;
    const shell = window.__KORVI_SHELL__;
    Promise.all([shell.core.invoke('tts_speak', {text: 'under a policy'}), shell.app.getName(),
                 shell.event.listen('x:ping', e => { window.pinged = e.payload; })])
        .then(r => { window.outcome = {call: r[0], name: r[1]}; }, e => { window.outcome = {error: String(e)}; });
  )JS";
  e2e::LoopbackServer::Page page;
  page.headers["Content-Security-Policy"] = GetParam().policy;
  // Under "script-src 'self'" an inline script would be blocked and window.outcome never set, so
  // the page refers to /panel.js, served with a JavaScript content type.
  if (GetParam().external_script) {
    page.body = "<!doctype html><html><head><script src='/panel.js'></script></head><body></body></html>";
    e2e::LoopbackServer::Page js_file;
    js_file.body = script;
    js_file.content_type = "text/javascript";
    server_.serve("/panel.js", js_file);
  } else {
    page.body = html(script);
  }
  server_.serve("/panel", page);
  ASSERT_TRUE(open_path("/panel"));
  EXPECT_EQ(until("window.outcome"),
            Json::parse(R"({"call": {"echo": "tts_speak"}, "name": "Korvi-waste-management"})"));
  emit("x:ping", R"({"n": 1})");
  EXPECT_EQ(until("window.pinged"), Json::parse(R"({"n": 1})"));
  // Of the three requests only tts_speak is a command; the name and the listener are handled by
  // the shell.
  ASSERT_EQ(calls().size(), 1u);
  EXPECT_EQ(calls()[0].body_json, R"({"text":"under a policy"})");
}

INSTANTIATE_TEST_SUITE_P(Channel, PagePolicies,
                         ::testing::Values(PolicyCase{"ConnectSelf", "connect-src 'self'", false},
                                           PolicyCase{"NothingButInlineScript",
                                                      "default-src 'none'; script-src 'unsafe-inline'", false},
                                           PolicyCase{"NothingButOwnScripts", "default-src 'none'; script-src 'self'",
                                                      true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Answers

// Every call is answered once, in the order the calls were made, each with its own answer.
TEST_F(Channel, ManyCallsInFlightAreAnsweredOnceEachInOrder) {
  auto seen = std::make_shared<std::vector<Json>>();
  // Records each body and sends it back as the answer, so every call has a distinct value and a
  // swapped answer would be noticed.
  start([seen](webshell::CommandCall& call) {
    seen->push_back(std::get<Json>(call.body));
    call.answer.resolve(std::get<Json>(call.body));
    return true;
  });
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // Makes 100 calls without waiting, every tenth of them (i = 3, 13, 23 and so on) under an
  // unknown name. `settled` keeps the order in which the promises settled, and the map counts the
  // raw replies for each id.
  const Json got = js(R"JS(
    const replies = new Map();
    document.addEventListener('__korvi_shell_reply', e => {
      const id = JSON.parse(e.detail).id; replies.set(id, (replies.get(id) || 0) + 1); });
    const settled = [];
    const all = [];
    for (let i = 0; i < 100; i++) {
      const refused = i % 10 === 3;  // refusals are answered by the shell, in the same stream
      all.push(K.core.invoke(refused ? 'tts_nope' : 'tts_speak', {i}).then(
          value => settled.push({i, value}), error => settled.push({i, error})));
    }
    await Promise.all(all);
    return {settled, replies: [...replies.values()]};
  )JS");
  ASSERT_EQ(got["settled"].size(), 100u);
  for (int i = 0; i < 100; ++i) {
    const Json& s = got["settled"][i];
    // The position in the list must equal the number of the call, which is the check on order, for
    // answers and refusals alike.
    EXPECT_EQ(s["i"], i);
    if (i % 10 == 3)
      EXPECT_EQ(s["error"], refusal("tts_nope")) << i;
    else
      EXPECT_EQ(s["value"], Json({{"i", i}})) << i;
  }
  EXPECT_EQ(got["replies"], Json(std::vector<int>(100, 1)));
  ASSERT_EQ(seen->size(), 90u);
  // Works out which call the k-th recorded one was, given that each ten contributes nine: k / 9 *
  // 10 is the ten, k % 9 the place in it, and places from 3 on move up by one over the refused
  // call. So k = 2 gives 2, k = 3 gives 4 and k = 12 gives 14.
  for (size_t k = 0; k < seen->size(); ++k) EXPECT_EQ((*seen)[k]["i"], k / 9 * 10 + k % 9 + (k % 9 >= 3 ? 1 : 0));
}

// However the application's handler behaves, the page gets exactly one answer per call.
TEST_F(Channel, EveryCallIsAnsweredExactlyOnceWhateverTheHandlerDoes) {
  auto held = std::make_shared<std::vector<webshell::AnswerChannel>>();
  start([held](webshell::CommandCall& call) {
    const Json& body = std::get<Json>(call.body);
    // value() with a default works only on objects and throws on other types, hence the check
    // before it. A call without a mode falls through to the immediate answer at the end.
    const std::string mode = body.is_object() ? body.value("mode", "") : "";
    // The first answer stands and the two after it are ignored, even though the last is a
    // rejection.
    if (mode == "twice") {
      call.answer.resolve("first");
      call.answer.resolve("second");
      call.answer.reject("third");
      return true;
    }
    // Returning false without having answered tells the shell that the command is not known here,
    // and the page gets "Command tts_speak not found".
    if (mode == "unanswered") return false;
    // An answer already given outweighs the return value: the page sees "answered" and no error
    // after it.
    if (mode == "answered then false") {
      call.answer.resolve("answered");
      return false;
    }
    // The channel is destroyed at the end of this block without having been used, and that is what
    // makes the shell reject the call.
    if (mode == "dropped") {
      webshell::AnswerChannel dropped = std::move(call.answer);
      return true;
    }
    // Keeps the channel alive beyond the handler, so the test can answer after a later call has
    // already been served.
    if (mode == "later") {
      held->push_back(std::move(call.answer));
      return true;
    }
    if (mode == "tricky value") {
      call.answer.resolve(Json::parse(kTrickyPayload));
      return true;
    }
    if (mode == "tricky error") {
      call.answer.reject("bad \"x\" \\ </script> \u2028 پسماند \xff byte");
      return true;
    }
    call.answer.resolve("immediate");
    return true;
  });
  server_.serve_html("/panel", html(""));
  ASSERT_TRUE(open_path("/panel"));
  // The reply counter is put on window because the last check of the test reads it after further
  // calls have been made.
  const Json got = js(R"JS(
    window.replies = new Map();
    document.addEventListener('__korvi_shell_reply', e => {
      const id = JSON.parse(e.detail).id; window.replies.set(id, (window.replies.get(id) || 0) + 1); });
    const out = {};
    for (const mode of ['twice', 'unanswered', 'answered then false', 'dropped', 'tricky value', 'tricky error'])
      out[mode] = await settle(K.core.invoke('tts_speak', {mode}));
    return out;
  )JS");
  EXPECT_EQ(got["twice"], Json({{"value", "first"}}));
  EXPECT_EQ(got["unanswered"], Json({{"error", "Command tts_speak not found"}}));
  EXPECT_EQ(got["answered then false"], Json({{"value", "answered"}}));
  EXPECT_EQ(got["dropped"], Json({{"error", "command was dropped without an answer"}}));
  EXPECT_EQ(got["tricky value"], Json({{"value", Json::parse(kTrickyPayload)}}));
  // A byte that is not UTF-8 arrives as the replacement character.
  EXPECT_EQ(got["tricky error"], Json({{"error", "bad \"x\" \\ </script> \u2028 پسماند \uFFFD byte"}}));

  // A call answered later does not hold up the calls behind it.
  js(R"JS(
    window.order = [];
    K.core.invoke('tts_speak', {mode: 'later'}).then(v => window.order.push(v));
    K.core.invoke('tts_speak', {}).then(v => window.order.push(v));
    return null;
  )JS");
  // The second call has its answer while the first is still held, so the list has one entry and it
  // belongs to the later call.
  EXPECT_EQ(until("window.order.length === 1 && window.order"), Json::array({"immediate"}));
  // Fatal, because the next lines index the held channel.
  ASSERT_EQ(held->size(), 1u);
  (*held)[0].resolve("later");
  (*held)[0].resolve("again");
  // The second answer went to the view right behind the first, before the script that saw
  // the first arrive; whatever it caused in the page has happened by then.
  EXPECT_EQ(until("window.order.length === 2 && window.order"), Json::array({"immediate", "later"}));
  // Eight calls were made in this document, six by mode and then the held and the immediate one.
  // Each id has exactly one reply, so the second resolve of the held call added none.
  EXPECT_EQ(js("return [...window.replies.values()];"), Json(std::vector<int>(8, 1)));
}

}  // namespace
