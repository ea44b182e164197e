/*
 * Calls the in-page bridge from one page and compares what the script gets back: a command reply,
 * a refusal, the app's name and version, and an event sent to its own listener. The same view then
 * loads another origin, where the earlier command must be refused.
 */
#include <gtest/gtest.h>
#include "harness.h"
TEST(Smoke, Invoke) {
  e2e::LoopbackServer server;
  server.serve_html("/panel", "<!doctype html><p>x</p>");
  e2e::TestApp app(server);
  ASSERT_TRUE(app.open(webshell::PageLocation::remote(server.url("/panel"))));
  auto r = e2e::run_js(app.view(), "return await window.__KORVI_SHELL__.core.invoke('tts_speak', {text: 'hi'});");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value().dump(), "{\"echo\":\"tts_speak\"}");
  // Only the letter case differs from the command accepted above. A call that succeeds returns
  // 'no' and fails the comparison.
  auto r2 = e2e::run_js(app.view(), "try { await window.__KORVI_SHELL__.core.invoke('TTS_SPEAK', {}); return 'no'; } catch (e) { return e; }");
  ASSERT_TRUE(r2.ok()) << r2.error();
  EXPECT_EQ(r2.value(), "Command TTS_SPEAK not allowed by ACL");
  auto r3 = e2e::run_js(app.view(), "return [await window.__KORVI_SHELL__.app.getName(), await window.__KORVI_SHELL__.app.getVersion()];");
  ASSERT_TRUE(r3.ok()) << r3.error();
  EXPECT_EQ(r3.value().dump(), "[\"Korvi-waste-management\",\"1.0.0\"]");
  // The promise executor runs at once, so listen is called before emit.
  auto r4 = e2e::run_js(app.view(), "const got = new Promise(async r => { await window.__KORVI_SHELL__.event.listen('x:y', e => r(e.payload)); });"
     "await window.__KORVI_SHELL__.event.emit('x:y', {a: [1, 'é']}); return await got;");
  ASSERT_TRUE(r4.ok()) << r4.error();
  EXPECT_EQ(r4.value().dump(), "{\"a\":[1,\"é\"]}");
  webkit_web_view_load_uri(app.view(), server.other_origin_url("/panel").c_str());
  // Without this wait the next script could still run in the old page, where the command is
  // accepted.
  ASSERT_TRUE(e2e::wait_for_load(app.view()));
  auto r5 = e2e::run_js(app.view(), "try { await window.__KORVI_SHELL__.core.invoke('tts_speak', {text: 'x'}); return 'no'; } catch (e) { return e; }");
  ASSERT_TRUE(r5.ok()) << r5.error();
  EXPECT_EQ(r5.value(), "Command tts_speak not allowed by ACL");
  auto r6 = e2e::run_js(app.view(), "return typeof window.webkit === 'undefined' || typeof window.webkit.messageHandlers.webshellChannel;");
  EXPECT_EQ(r6.value().dump(), "true");
}
