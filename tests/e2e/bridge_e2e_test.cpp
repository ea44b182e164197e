// The desktop bridge in the real web view: the panel's speech window messages go through the
// real bridge script and the shell's real permission check and command channel to a stand-in
// for the speech commands, which records every call.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bridge/bridge_script.h"
#include "config/app_context.h"
#include "harness.h"

namespace {

using e2e::Json;

// The static is a copy of the one field, filled on the first call, so the reference handed out
// stays valid for the rest of the run and the options are built for it only once.
const std::string& platform_domain() {
  static const std::string domain = korvi::config::product_context_options().platform_domain;
  return domain;
}

// A JavaScript string literal holding `text`.
std::string js_string(const std::string& text) { return Json(text).dump(); }

// Escapes just what would end or alter a double-quoted attribute value: `a && "b"` becomes `a
// &amp;&amp; &quot;b&quot;`. Angle brackets may stay as they are inside the quotes. The result
// must not go into a single-quoted attribute, since `'` passes through. Going character by
// character keeps an inserted `&amp;` from being escaped again.
std::string html_attribute(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '"') out += "&quot;";
    else out += c;
  }
  return out;
}

// Stands in for the speech commands: records each tts_* call with its arguments and answers
// the availability probe as told, at once or only when the test releases it.
struct SpeechBackend {
  std::optional<Json> probe_answer = Json(true);  // nullopt: the probe is rejected
  // Looked at when a probe arrives. Clearing it later does not answer a probe already held;
  // release_probe() does that.
  bool hold_probe = false;
  Json calls = Json::array();  // [name, arguments] in arrival order
  // Room for one outstanding probe: a second one held before the release would replace the first.
  // A test can also check it to see that a probe is really waiting.
  std::optional<webshell::AnswerChannel> held;

  // Reads probe_answer at the moment of answering, so a held probe gets the value set at its
  // release and not the one set when it arrived.
  void answer_probe(webshell::AnswerChannel& answer) const {
    if (probe_answer)
      answer.resolve(*probe_answer);
    else
      answer.reject("speech service gone");
  }
  // Does nothing when no probe is held, which lets TearDown call it after every test.
  void release_probe() {
    if (!held) return;
    webshell::AnswerChannel answer = std::move(*held);
    // Moving out of an optional leaves it engaged, so the reset is what marks the probe as
    // answered; without it a second release would use a moved-from channel.
    held.reset();
    answer_probe(answer);
  }
};

// The handler shares ownership of the backend, so the backend lives as long as either the test or
// the app holds it, and a test can change the answers while the app runs. Commands that do not
// start with `tts_` are declined with false and left out of the record.
webshell::CommandHandler handler_for(const std::shared_ptr<SpeechBackend>& backend) {
  return [backend](webshell::CommandCall& call) {
    // rfind with position 0 can match only at the start, so this is a prefix test: `tts_stop`
    // passes, `x_tts_stop` does not.
    if (call.name.rfind("tts_", 0) != 0) return false;
    const auto* args = std::get_if<Json>(&call.body);
    // Recorded before it is answered, so a held probe already shows in `calls` while its answer is
    // outstanding. A body that is not JSON is recorded as the text "raw bytes", which makes the
    // comparison with the expected call fail visibly.
    backend->calls.push_back({call.name, args ? *args : Json("raw bytes")});
    if (call.name != "tts_available")
      call.answer.resolve(nullptr);
    else if (backend->hold_probe)
      backend->held.emplace(std::move(call.answer));
    else
      backend->answer_probe(call.answer);
    return true;
  };
}

// The expected record of one speak call, in the [name, arguments] shape the handler stores. The
// defaults are the values the bridge is expected to send when a message has no usable `lang` or
// `rate`, so a test names only what differs.
Json speak_args(const std::string& text, const std::string& lang = "fa-IR", Json rate = 1) {
  return {"tts_speak", {{"text", text}, {"lang", lang}, {"rate", std::move(rate)}}};
}
// Probe and stop are expected with an empty object as arguments; null or a missing body would not
// compare equal.
const Json kProbeCall = {"tts_available", Json::object()};
const Json kStopCall = {"tts_stop", Json::object()};

// Defined before every test script. `post` sends as the panel does, to its parent, which at
// the top level is its own window; `fake` makes the bridge see a message from any origin.
// `settle` lets every message posted so far be delivered and every command answer come back.
const char* const kPrelude = R"JS(
const S = 'korvi.tts.';
const own = location.origin;
const post = (data) => parent.postMessage(data, '*');
const fake = (data, from, source) => window.dispatchEvent(
    new MessageEvent('message', {data: data, origin: from, source: source === undefined ? window : source}));
const drain = () => new Promise(resolve => {
  const tag = 'drain ' + Math.random();
  const seen = e => { if (e.data && e.data.drain === tag) { removeEventListener('message', seen); resolve(); } };
  addEventListener('message', seen);
  window.postMessage({drain: tag}, '*');
});
const settle = async () => {
  await drain();
  let shell = null;
  try { shell = window.__KORVI_SHELL__; } catch (e) {}
  for (let i = 0; i < 3; i++) {
    if (shell && shell.app && typeof shell.app.getName === 'function') await shell.app.getName();
    else await new Promise(r => setTimeout(r, 0));
  }
  await drain();
};
)JS";

// Runs after the bridge: keeps every pong that reaches the page's own window, and every
// error that escapes a listener or a promise.
const char* const kObserver = R"JS(
window.__pongs = [];
window.__errors = [];
addEventListener('message', function (e) {
  if (e.data && e.data.type === 'korvi.tts.pong') __pongs.push({data: e.data, origin: e.origin, fromSelf: e.source === window});
});
addEventListener('error', function (e) { __errors.push(String(e.message)); });
addEventListener('unhandledrejection', function (e) { __errors.push('unhandled: ' + String(e.reason)); });
)JS";

// The inline script in the head copies both marks while the document is still being parsed. What
// it saves therefore shows whether the bridge ran before the page's own scripts, which a look at
// the globals after loading could not tell.
const char* const kPanel =
    "<!doctype html><html><head><title>panel</title>"
    "<script>window.seenAtStart = [window.__KORVI_DESKTOP__, window.__KORVI_DESKTOP_BRIDGE_INSTALLED__];</script>"
    "</head><body><p>panel</p></body></html>";

// Gives each test its own server, speech backend and app, but opens no page: tests choose the
// path, the view label and the injected scripts themselves, and some serve more pages first. The
// usual course is open(), then page() to post messages and settle, then a look at calls().
class Bridge : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve_html("/panel", kPanel);
    // The app gets a handler tied to backend_, so changes a test makes to the backend later take
    // effect without a new app.
    app_ = std::make_unique<e2e::TestApp>(server_, handler_for(backend_));
  }
  void TearDown() override {
    // An answer still held would otherwise be delivered after its view is gone.
    backend_->release_probe();
    // The app goes first, while the server it was built with still exists. The members' order
    // gives the same sequence, since app_ is declared last and so destroyed first.
    app_.reset();
  }

  // Loads `path` in a view named `label`; a test may open several labels side by side. With no
  // `scripts` given it injects the bridge and then the observer. A failed ASSERT here leaves only
  // this helper, so the test goes on and its later checks fail as well.
  void open(const std::string& path = "/panel", const std::string& label = "main",
            const std::optional<std::vector<std::string>>& scripts = std::nullopt) {
    ASSERT_TRUE(app_->open(webshell::PageLocation::remote(server_.url(path)), label,
                           scripts.value_or(std::vector<std::string>{korvi::bridge::bridge_script(), kObserver})));
  }
  // A fresh document, with a fresh bridge and no probe made yet.
  void reload() {
    webkit_web_view_reload(app_->view());
    ASSERT_TRUE(e2e::wait_for_load(app_->view()));
    // Emptied after the load has finished, so that calls from the previous document cannot be
    // counted for the new one. The page's own counters, `__pongs` and `__errors`, start afresh
    // with the new window.
    backend_->calls = Json::array();
  }
  // Runs `body` with the prelude in front of it, as the inside of an async function: it may use
  // `await`, and its `return` value comes back as JSON. Constants from one call are not there in
  // the next; what must last goes on `window`. A script that fails is reported with its error and
  // yields null, so the caller's comparison runs on that.
  Json page(const std::string& body, const std::string& label = "main") {
    auto result = e2e::run_js(app_->view(label), kPrelude + body);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : Json();
  }
  Json calls() const { return backend_->calls; }

  // Declaration order matters: destruction runs backwards, so the app goes before the backend and
  // the server.
  e2e::LoopbackServer server_;
  std::shared_ptr<SpeechBackend> backend_ = std::make_shared<SpeechBackend>();
  std::unique_ptr<e2e::TestApp> app_;
};

TEST_F(Bridge, MarksThePageBeforeItsOwnScriptsAndAddsNoOtherGlobal) {
  // The observer is left out here because its `__pongs` and `__errors` would count as added
  // globals.
  open("/panel", "main", std::vector<std::string>{korvi::bridge::bridge_script()});
  open("/panel", "plain", std::vector<std::string>{});
  EXPECT_EQ(page("return window.seenAtStart;"), Json::parse("[true, true]"));
  // The marks are undefined without the bridge, and undefined inside an array turns into null in
  // JSON.
  EXPECT_EQ(page("return window.seenAtStart;", "plain"), Json::parse("[null, null]"));

  // Sorted because std::set_difference needs both ranges in the same order. The script's default
  // sort and std::string agree on plain ASCII names, which is also why the name with `_BRIDGE` is
  // expected first: `B` sorts before `_`.
  const std::string names = "return Object.getOwnPropertyNames(window).sort();";
  const auto with_bridge = page(names).get<std::vector<std::string>>();
  const auto without = page(names, "plain").get<std::vector<std::string>>();
  std::vector<std::string> added;
  std::set_difference(with_bridge.begin(), with_bridge.end(), without.begin(), without.end(),
                      std::back_inserter(added));
  EXPECT_EQ(added, (std::vector<std::string>{"__KORVI_DESKTOP_BRIDGE_INSTALLED__", "__KORVI_DESKTOP__"}));
}

TEST_F(Bridge, ASecondRunInTheSameDocumentAddsNoSecondListener) {
  open();
  // Calling eval through `(0, eval)` runs the text in the global scope, as an injected script
  // would run, and not inside the function that page() wraps around it.
  const Json after = page("(0, eval)(" + js_string(korvi::bridge::bridge_script()) + ");"
                          "return [window.__KORVI_DESKTOP_BRIDGE_INSTALLED__, window.__KORVI_DESKTOP__];");
  EXPECT_EQ(after, Json::parse("[true, true]"));
  // A second listener would show up twice over: two pongs for the one ping, and 'once' spoken
  // twice.
  const Json pongs = page("post({type: S + 'ping'}); await settle();"
                          "post({type: S + 'speak', text: 'once'}); await settle(); return __pongs.length;");
  EXPECT_EQ(pongs, 1);
  EXPECT_EQ(calls(), Json::array({kProbeCall, speak_args("once")}));
}

// The mark is set to a text and not to true, so the bridge must stay out for a value it would not
// have written itself. It then sets no `__KORVI_DESKTOP__`, answers no ping and makes no call.
TEST_F(Bridge, AnEarlierInstallationMarkKeepsItOut) {
  open("/panel", "main",
       std::vector<std::string>{"window.__KORVI_DESKTOP_BRIDGE_INSTALLED__ = 'earlier';", korvi::bridge::bridge_script(),
                                kObserver});
  const Json seen = page("post({type: S + 'ping'}); post({type: S + 'speak', text: 'hello'}); await settle();"
                         "return [typeof window.__KORVI_DESKTOP__, __pongs.length];");
  EXPECT_EQ(seen, Json::parse(R"(["undefined", 0])"));
  EXPECT_EQ(calls(), Json::array());
}

TEST_F(Bridge, IgnoresMessagesThatAreNotSpeechRequestsWithoutProbing) {
  open();
  // The object with its own `toString` goes through `fake` because postMessage cannot clone a
  // function. It checks that `type` is not turned into a string before it is compared. One row is
  // itself a pong, which the observer records; its `test` member lets the final count leave it
  // out.
  const Json errors = page(R"JS(
    for (const data of ['korvi.tts.ping', null, 42, true, {}, {type: 5}, {type: null}, {type: ['korvi.tts.ping']},
                        {type: 'KORVI.TTS.PING'}, {type: ' korvi.tts.ping'}, {type: 'xkorvi.tts.ping'},
                        {type: 'korvi.ttsping'}, {type: 'korvi.tts.'}, {type: 'korvi.tts.pingx'},
                        {type: 'korvi.tts.pong', test: true}, {type: 'korvi.tts.stop'},
                        {type: 'korvi.tts.speak'}, {type: 'korvi.tts.speak', text: ''},
                        {type: 'korvi.tts.speak', text: 42}, {type: 'korvi.tts.speak', text: ['hello']},
                        {type: 'korvi.tts.speak', text: ' \t\n\r\v\f\u00a0\u2028\u2029\u3000\ufeff'}]) {
      post(data);
    }
    fake(undefined, own);
    fake({type: {toString() { return 'korvi.tts.ping'; }}}, own);
    await settle();
    return [__pongs.filter(p => !p.data.test).length, __errors];
  )JS");
  EXPECT_EQ(errors, Json::parse("[0, []]"));
  // Not even the probe may appear: a stop, an empty text or one made only of white space must be
  // dropped before the bridge asks whether speech is available.
  EXPECT_EQ(calls(), Json::array());

  // The same document still answers a real request.
  page("post({type: S + 'speak', text: 'marker'}); await settle();");
  EXPECT_EQ(calls(), Json::array({kProbeCall, speak_args("marker")}));
}

// An origin as a message event would report it, and whether the bridge is expected to serve it.
struct OriginCase {
  std::string origin;
  bool trusted;
};

std::vector<OriginCase> origin_cases() {
  const std::string& domain = platform_domain();
  return {
      {"https://" + domain, true},
      {"https://app." + domain, true},
      {"http://a.b." + domain + ":8443", true},
      {"https://App." + domain, true},
      {"http://localhost", true},
      {"https://localhost:9443", true},
      {"ws://localhost:1", true},
      {"custom-scheme://localhost:7", true},
      {"http://127.0.0.1:1", true},
      {"https://127.0.0.1", true},
      {"https://evil" + domain, false},
      {"https://" + domain + ".evil.example", false},
      {"https://" + domain + "x", false},
      {"http://[::1]", false},
      {"http://[::1]:8080", false},
      {"http://127.0.0.2", false},
      {"http://localhost.evil.example", false},
      {"null", false},
      {"", false},
      {domain, false},
  };
}

// With false it returns every row in list order, so index i in the page's script means the same
// row as index i in origin_cases().
Json origins_json(bool only_untrusted) {
  Json out = Json::array();
  for (const OriginCase& c : origin_cases())
    if (!only_untrusted || !c.trusted) out.push_back(c.origin);
  return out;
}

TEST_F(Bridge, UntrustedOriginsGetNoAnswerAndStartNoProbe) {
  open();
  const Json pongs = page("for (const origin of " + origins_json(true).dump() + R"JS() {
      fake({type: S + 'speak', text: 'from ' + origin}, origin);
      fake({type: S + 'ping'}, origin);
      fake({type: S + 'stop'}, origin);
    }
    await settle();
    return __pongs.length;
  )JS");
  EXPECT_EQ(pongs, 0);
  // The empty record is the stronger check, since a pong addressed to a foreign origin would not
  // reach this page in any case.
  EXPECT_EQ(calls(), Json::array());
}

TEST_F(Bridge, TrustsThePlatformDomainItsSubdomainsAndTheLoopbackNames) {
  open();
  // A real ping first, so that the probe is answered before the forged messages come. Otherwise
  // only the message that started the probe would be served and the rest of the rows would be
  // lost.
  ASSERT_EQ(page("post({type: S + 'ping'}); await settle(); return __pongs;"),
            Json::array({{{"data", {{"type", "korvi.tts.pong"}}}, {"origin", server_.url("")}, {"fromSelf", true}}}));

  // The pong for another origin cannot reach this page, so the test looks at what the bridge posts.
  const Json targets = page("const origins = " + origins_json(false).dump() + R"JS(;
    const targets = [];
    const realPost = window.postMessage;
    window.postMessage = function (message, target) {
      if (message && message.type === 'korvi.tts.pong') targets.push(target);
      return realPost.call(window, message, target);
    };
    origins.forEach((origin, i) => {
      fake({type: S + 'speak', text: 'row ' + i}, origin);
      fake({type: S + 'ping'}, origin);
    });
    await settle();
    return targets;
  )JS");

  Json expected_calls = Json::array({kProbeCall});
  Json expected_targets = Json::array();
  const std::vector<OriginCase> cases = origin_cases();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Refused rows leave a gap in the numbering: rows 0 to 9 are trusted, so 'row 0' to 'row 9'
    // are expected and 'row 10' onwards must not be spoken. Row 3 has a capital letter in its
    // host, and its pong must be addressed to that same spelling.
    if (!cases[i].trusted) continue;
    expected_calls.push_back(speak_args("row " + std::to_string(i)));
    expected_targets.push_back(cases[i].origin);
  }
  EXPECT_EQ(calls(), expected_calls);
  EXPECT_EQ(targets, expected_targets);
}

TEST_F(Bridge, PongGoesToThePageWhenTheRequestHasNoSourceAndAFailingPostStaysInside) {
  open();
  // The first ping gets a pong, the second has a null source and must be answered to the page's
  // own window, and the third meets a postMessage that throws. That makes two pongs and no escaped
  // error. While postMessage is replaced the script waits with a timer, because `settle` itself
  // posts messages and would fail.
  const Json seen = page(R"JS(
    post({type: S + 'ping'}); await settle();
    fake({type: S + 'ping'}, own, null);
    await settle();
    const realPost = window.postMessage;
    window.postMessage = function () { throw new Error('refused'); };
    fake({type: S + 'ping'}, own);
    await new Promise(r => setTimeout(r, 0));
    window.postMessage = realPost;
    await settle();
    return [__pongs.length, __pongs[1].fromSelf, __errors];
  )JS");
  EXPECT_EQ(seen, Json::parse("[2, true, []]"));
}

TEST_F(Bridge, PreparesTheSpeechArguments) {
  open();
  // Gets the probe out of the way, so each message below is judged by its own arguments alone.
  ASSERT_EQ(page("post({type: S + 'ping'}); await settle(); return __pongs.length;"), 1);

  struct Case {
    const char* message;  // members after `type`, as JavaScript
    Json expected;        // the tts_speak call, or null for none
  };
  // The lengths follow from cutting to 400 first and trimming afterwards. Ten spaces and 400
  // letters are cut to ten spaces and 390 letters, which trim to 390. 399 letters, a space and a
  // `b` are cut to 399 letters and the space, which trim to 399; trimming first would have left a
  // space at the end.
  const std::string a390(390, 'a'), a399(399, 'a'), a400(400, 'a');
  // A `lang` that is a text is kept, even an empty one; other types give 'fa-IR'. A `rate` is kept
  // when it is a number above 0 and at most 2, so 2 and 1e-6 pass, while 0, 2.0000001, NaN and the
  // text '1' all become 1.
  const std::vector<Case> cases = {
      {"text: ' '.repeat(10) + 'a'.repeat(400)", speak_args(a390)},
      {"text: 'a'.repeat(400) + 'bcd'", speak_args(a400)},
      {"text: 'a'.repeat(399) + ' b'", speak_args(a399)},  // cut first, then trim
      {"text: '\\n  salaam \\t'", speak_args("salaam")},
      {"text: '   ', lang: 'en'", nullptr},
      {"text: 'l1', lang: 5", speak_args("l1")},
      {"text: 'l2', lang: null", speak_args("l2")},
      {"text: 'l3', lang: ''", speak_args("l3", "")},
      {"text: 'l4', lang: 'en-US'", speak_args("l4", "en-US")},
      {"text: 'r1', rate: 2", speak_args("r1", "fa-IR", 2)},
      {"text: 'r2', rate: 0.5", speak_args("r2", "fa-IR", 0.5)},
      {"text: 'r3', rate: 1e-6", speak_args("r3", "fa-IR", 1e-6)},
      {"text: 'r4', rate: 0", speak_args("r4")},
      {"text: 'r5', rate: -1", speak_args("r5")},
      {"text: 'r6', rate: 2.5", speak_args("r6")},
      {"text: 'r7', rate: 2.0000001", speak_args("r7")},
      {"text: 'r8', rate: '1'", speak_args("r8")},
      {"text: 'r9', rate: NaN", speak_args("r9")},
      {"text: 'r10', rate: Infinity", speak_args("r10")},
      {"text: 'r11', rate: null", speak_args("r11")},
  };
  std::string script;
  Json expected = Json::array({kProbeCall});
  for (const Case& c : cases) {
    // All messages go out in one script, so the comparison also checks that the calls keep the
    // order of the messages.
    script += "post({type: S + 'speak', " + std::string(c.message) + "});\n";
    if (!c.expected.is_null()) expected.push_back(c.expected);
  }
  page(script + "await settle();");
  EXPECT_EQ(calls(), expected);
}

// `answer` is what the probe resolves with, nullopt standing for a rejection; `available` is the
// verdict the bridge should draw from it.
struct ProbeCase {
  const char* name;
  std::optional<Json> answer;
  bool available;
};

TEST_F(Bridge, TheProbeAnswerDecidesForTheWholeDocument) {
  open();
  // The verdict follows JavaScript truthiness: 1 and a non-empty text count as available, while 0,
  // null and the empty text do not, and neither does a rejection.
  const std::vector<ProbeCase> cases = {
      {"true", Json(true), true},   {"1", Json(1), true},           {"a text", Json("yes"), true},
      {"false", Json(false), false}, {"null", Json(nullptr), false}, {"0", Json(0), false},
      {"empty text", Json(""), false}, {"rejected", std::nullopt, false},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->probe_answer = c.answer;
    // The verdict lasts as long as its document, so each row needs a new one, with the answer set
    // before the first ping can ask for it.
    reload();
    // A stop before any probe is not forwarded; then the probe, then requests that see its answer.
    const Json pongs = page(R"JS(
      post({type: S + 'stop'}); post({type: S + 'ping'}); await settle();
      post({type: S + 'speak', text: 'after'}); post({type: S + 'stop'}); post({type: S + 'ping'}); await settle();
      return __pongs.length;
    )JS");
    if (c.available) {
      EXPECT_EQ(pongs, 2);
      // One stop only: the one posted before the probe is missing, the one after 'after' is there.
      // The single probe shows that later requests use the first answer.
      EXPECT_EQ(calls(), Json::array({kProbeCall, speak_args("after"), kStopCall}));
    } else {
      EXPECT_EQ(pongs, 0);
      // A negative answer is kept too: the later speak and ping do not start a second probe.
      EXPECT_EQ(calls(), Json::array({kProbeCall}));
    }
  }
}

TEST_F(Bridge, OnlyTheRequestThatStartedTheProbeIsServedByIt) {
  open();
  struct Case {
    const char* first;
    const char* second;
    Json served;  // calls after the probe's answer
    int pongs;
  };
  const std::vector<Case> cases = {
      {"{type: S + 'speak', text: 'first'}", "{type: S + 'ping'}", Json::array({kProbeCall, speak_args("first")}), 0},
      {"{type: S + 'ping'}", "{type: S + 'speak', text: 'second'}", Json::array({kProbeCall}), 1},
      {"{type: S + 'speak', text: 'first'}", "{type: S + 'speak', text: 'second'}",
       Json::array({kProbeCall, speak_args("first")}), 0},
      {"{type: S + 'ping'}", "{type: S + 'ping'}", Json::array({kProbeCall}), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " then " + c.second);
    // Set before the reload, so that the first request of the new document finds its probe held.
    backend_->hold_probe = true;
    reload();
    // The stop comes while the probe is outstanding too.
    page("post(" + std::string(c.first) + "); post(" + c.second + "); post({type: S + 'stop'}); await settle();");
    // The settling in page() can finish because it waits for other shell calls, not for the probe.
    // Without a held probe the release below would do nothing and the counts would say little.
    ASSERT_TRUE(backend_->held.has_value());
    EXPECT_EQ(calls(), Json::array({kProbeCall}));

    backend_->hold_probe = false;
    backend_->release_probe();
    // The answer travels back to the page after the release, so the script settles again before
    // counting. A ping that came second, or the stop, was dropped and not queued, so it gets
    // nothing now.
    EXPECT_EQ(page("await settle(); return __pongs.length;"), c.pongs);
    EXPECT_EQ(calls(), c.served);

    // Requests after the answer are all served, in order.
    EXPECT_EQ(page("post({type: S + 'ping'}); post({type: S + 'speak', text: 'later'}); post({type: S + 'stop'});"
                   "await settle(); return __pongs.length;"),
              c.pongs + 1);
    // The full record grows by the two new calls and no second probe. For a ping followed by a
    // speak that means probe, 'later', stop; 'second' stays lost.
    Json served = c.served;
    served.push_back(speak_args("later"));
    served.push_back(kStopCall);
    EXPECT_EQ(calls(), served);
  }
}

// An inner frame that sends what it is told to its parent and reports the pongs it got.
const char* const kFrameScript = R"JS(
const pongs = [];
addEventListener('message', function (e) {
  if (e.source !== parent) return;
  const d = e.data;
  if (d && d.type === 'korvi.tts.pong') pongs.push({data: d, origin: e.origin});
  else if (d && d.send) { for (const m of d.send) parent.postMessage(m, '*'); parent.postMessage({id: d.id}, '*'); }
  else if (d && d.report) parent.postMessage({id: d.id, pongs: pongs}, '*');
});
)JS";

// Sends `send` from the frame `name` to the panel, or asks it for its pongs; resolves with its reply.
const char* const kAskFrame = R"JS(
const ask = (name, request) => new Promise(resolve => {
  const win = document.getElementById(name).contentWindow;
  const id = Math.random();
  const got = e => {
    if (e.source === win && e.data && e.data.id === id) { removeEventListener('message', got); resolve(e.data); }
  };
  addEventListener('message', got);
  win.postMessage(Object.assign({id: id}, request), '*');
});
const send = async (name, messages) => { await ask(name, {send: messages}); await settle(); };
const pongsOf = async (name) => (await ask(name, {report: true})).pongs.map(p => p.origin);
)JS";

// Three inner frames: one of the panel's own origin, one served under another origin, and one
// sandboxed without `allow-same-origin`, which gives it an opaque origin. The sandboxed one gets
// its page through `srcdoc`, hence the escaping of the same text the server hands to the other
// two.
TEST_F(Bridge, ServesTrustedInnerFramesAndAnswersTheFrameThatAsked) {
  const std::string frame_page = std::string("<!doctype html><script>") + kFrameScript + "</script>";
  server_.serve_html("/frame", frame_page);
  server_.serve_html("/frames", "<!doctype html><iframe id=same src='/frame'></iframe>"
                                "<iframe id=local src='" + server_.other_origin_url("/frame") + "'></iframe>"
                                "<iframe id=sandboxed sandbox='allow-scripts' srcdoc=\"" + html_attribute(frame_page) +
                                "\"></iframe>");
  open("/frames");
  // The origin the frames should see on a pong, since it is the panel's window that posts it.
  const std::string top = page("return location.origin;");

  // An opaque-origin frame is untrusted: no probe, no pong.
  const Json sandboxed = page(std::string(kAskFrame) + R"JS(
    await send('sandboxed', [{type: S + 'ping'}, {type: S + 'speak', text: 'from sandbox'}]);
    return await pongsOf('sandboxed');
  )JS");
  EXPECT_EQ(sandboxed, Json::array());
  // The sandboxed frame has to go first: once another frame has had the probe answered, a missing
  // probe would prove nothing.
  EXPECT_EQ(calls(), Json::array());

  // A same-origin frame and a localhost frame (another origin, trusted by its host name).
  const Json pongs = page(std::string(kAskFrame) + R"JS(
    await send('same', [{type: S + 'ping'}]);
    await send('local', [{type: S + 'ping'}, {type: S + 'speak', text: 'from localhost'}]);
    await send('same', [{type: S + 'speak', text: 'from same origin'}]);
    return [await pongsOf('same'), await pongsOf('local'), await pongsOf('sandboxed'), __pongs.length];
  )JS");
  // One pong for each frame that pinged, none for the sandboxed one, and 0 in the panel's own
  // window: the answer goes to the sender and not to the page that hosts the bridge.
  EXPECT_EQ(pongs, Json::array({{top}, {top}, Json::array(), 0}));
  // The ping of the same-origin frame started the only probe; its answer then serves the other
  // frame as well, as the verdict belongs to the panel's document.
  EXPECT_EQ(calls(), Json::array({kProbeCall, speak_args("from localhost"), speak_args("from same origin")}));
}

// A document whose own origin is "null" (a sandboxed frame), with a stand-in page API that
// answers the probe with true: its own messages are trusted, and the pong goes to "*".
TEST_F(Bridge, InADocumentWithTheNullOriginItsOwnMessagesAreTrusted) {
  open();
  const std::string frame_document = R"(<script>
window.__log = [];
window.__KORVI_SHELL__ = {core: {invoke: function (command, args) {
  __log.push([command, args]);
  return Promise.resolve(command === 'tts_available');
}}};
</script><script>)" + korvi::bridge::bridge_script() + R"(</script><script>
const targets = [];
const realPost = window.postMessage;
window.postMessage = function (message, target) {
  if (message && message.type === 'korvi.tts.pong') targets.push(target);
  return realPost.call(window, message, target);
};
addEventListener('message', function (e) {
  if (!e.data || e.data.type !== 'korvi.tts.pong') return;
  parent.postMessage({report: {origin: location.origin, log: __log, targets: targets, pong: e.origin}}, '*');
});
window.dispatchEvent(new MessageEvent('message', {data: {type: 'korvi.tts.ping'}, origin: 'https://evil.example', source: window}));
window.postMessage({type: 'korvi.tts.ping'}, '*');
</script>)";
  // The listener is in place before the frame is attached, so the report cannot be missed. The
  // race against a five second timer turns a missing pong into a failed comparison instead of a
  // script that never ends.
  const Json report = page("const frame = document.createElement('iframe'); frame.sandbox = 'allow-scripts';"
                           "const report = new Promise(resolve => addEventListener('message', e => {"
                           "  if (e.source === frame.contentWindow && e.data && e.data.report) resolve(e.data.report); }));"
                           "frame.srcdoc = " + js_string(frame_document) + "; document.body.appendChild(frame);"
                           "return await Promise.race([report, new Promise(r => setTimeout(() => r('no pong'), 5000))]);");
  EXPECT_EQ(report, Json::parse(R"({"origin": "null", "log": [["tts_available", {}]], "targets": ["*"],
                                     "pong": "null"})"));
  EXPECT_EQ(calls(), Json::array());
}

// Without the shell's page API on the window, the page itself may put anything there; the
// bridge looks it up at each call, and nothing it finds may break the page.
class BridgeWithoutPageApi : public Bridge {
 protected:
  // Takes the place of the base SetUp without calling it, so it has to serve the panel and create
  // the app itself. The inherited TearDown works unchanged.
  void SetUp() override {
    server_.serve_html("/panel", kPanel);
    // The third argument changes the context to keep the shell from publishing its API on the
    // window. `settle` then finds no shell and waits with short timers instead.
    app_ = std::make_unique<e2e::TestApp>(server_, handler_for(backend_),
                                          [](webshell::Context& context) { context.app.global_page_api = false; });
  }
};

TEST_F(BridgeWithoutPageApi, AMissingOrBrokenInvokeMeansNoNativeSpeech) {
  open();
  struct Case {
    const char* api;  // JavaScript run after the bridge is installed
    Json log;         // what the stand-in invoke was called with
    int pongs;
  };
  // The rows go from no API at all, through members that are missing, of the wrong type or
  // throwing when read, to an invoke that throws, returns no promise, rejects or resolves with a
  // falsy value. Each of these must end as "not available", with no pong and no error reaching the
  // page.
  const std::vector<Case> cases = {
      {"", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {}};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke: 'not a function'}};", Json::array(), 0},
      {"Object.defineProperty(window, '__KORVI_SHELL__', {get() { throw new Error('no api'); }});", Json::array(), 0},
      {"Object.defineProperty(window, '__KORVI_SHELL__', {value: {get core() { throw new Error('no core'); }}});",
       Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke() { throw new Error('broken'); }}};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke: function () { return true; }}};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke: function () { return {then: 5}; }}};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke: function () { return Promise.reject('no'); }}};", Json::array(), 0},
      {"window.__KORVI_SHELL__ = {core: {invoke: function () { return Promise.resolve(0); }}};", Json::array(), 0},
      // Published after installation: the bridge finds it at its first call.
      {"window.__KORVI_SHELL__ = {core: {invoke: function (command, args) {"
       "  __log.push([command, args]); return Promise.resolve(command === 'tts_available'); }}};",
       Json::array({kProbeCall, speak_args("after"), kStopCall}), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.api);
    // Needed for each row: a property made with defineProperty and no `configurable` cannot be
    // replaced in the same window, and the bridge keeps its first verdict for the document.
    reload();
    const Json seen = page(std::string("window.__log = [];") + c.api + R"JS(
      post({type: S + 'ping'}); await settle();
      post({type: S + 'speak', text: 'after'}); post({type: S + 'stop'}); post({type: S + 'ping'}); await settle();
      return [window.__KORVI_DESKTOP__, __log, __pongs.length, __errors];
    )JS");
    // The first member stays true in every row: the desktop mark tells that the bridge is
    // installed, not that speech works.
    EXPECT_EQ(seen, Json::array({true, c.log, c.pongs, Json::array()}));
  }
  EXPECT_EQ(calls(), Json::array());
}

// The cut counts UTF-16 code units, so it may split a character; the bridge hands on exactly
// the first 400 units.
TEST_F(BridgeWithoutPageApi, TheCutMayFallInsideACharacter) {
  open();
  // 399 letters and one character of two units make 401 units, so the cut keeps only the
  // character's first half. The script returns the length and a number instead of the text,
  // because a lone half has no valid UTF-8 form in which to come back.
  const Json seen = page(R"JS(
    window.__KORVI_SHELL__ = {core: {invoke: function (command, args) {
      if (command === 'tts_speak') window.__spoken = args.text;
      return Promise.resolve(true);
    }}};
    post({type: S + 'ping'}); await settle();
    post({type: S + 'speak', text: 'a'.repeat(399) + '\u{1F600}'}); await settle();
    return [__spoken.length, __spoken.charCodeAt(399)];
  )JS");
  EXPECT_EQ(seen, Json::parse("[400, 55357]"));  // 0xD83D, the first half of U+1F600
}

}  // namespace
