// Speech in the real program does not hold up the window: with a `which` and a `spd-say -C`
// that each take 3 s, a panel's other calls are answered while its tts_speak waits. The test
// judges by the order of the answers; the page's own clock gives the figures, printed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "child_process.h"
#include "harness.h"

namespace {

using e2e::Json;

// Starts tts_speak, then while it waits makes two other calls (a shell facility and a native
// command) and reports how long each took and whether the speech was still waiting.
const char* kPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    // Once the page has loaded and its first call has set the channel up, as a panel in use.
    if (document.readyState !== 'complete') await new Promise(r => addEventListener('load', r));
    await shell.app.getName();
    const start = performance.now();
    let spokenAfter = null;
    const speaking = shell.core.invoke('tts_speak', {text: 'salam', lang: 'fa-IR'})
        .then(() => { spokenAfter = performance.now() - start; });
    const timed = async (call) => {
      const asked = performance.now();
      const value = await call();
      return {value, ms: performance.now() - asked, speechWaiting: spokenAfter === null};
    };
    const name = await timed(() => shell.app.getName());
    const begun = await timed(() => shell.core.invoke('korvi_update_begin', {filename: 'panel.deb', total: 1}));
    await speaking;
    await report('/result', {name, begun, spokenAfter});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

void write_program(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  chmod(path.c_str(), 0755);
}

TEST(Speech, OtherCallsAreAnsweredWhileSpeechWaitsForSlowChildren) {
  char pattern[] = "/tmp/korvi-speech-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string bin = work + "/bin", tmp = work + "/tmp", spoken = work + "/spoken";
  std::filesystem::create_directories(bin);
  std::filesystem::create_directories(tmp);
  write_program(bin + "/which", "#!/bin/sh\n/bin/sleep 3\n[ \"$1\" = spd-say ]\n");
  write_program(bin + "/spd-say", "#!/bin/sh\nif [ \"$1\" = -C ]; then /bin/sleep 3; exit 0; fi\n"
                                  "printf '%s\\n' \"$@\" > " + spoken + "\n");

  e2e::LoopbackServer server;
  server.serve_html("/panel", kPanel);
  for (const char* path : {"/result", "/failed"}) server.serve_html(path, "");
  e2e::ChildProcess program({KORVI_E2E_APP}, {{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                              {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                              {"TMPDIR", tmp},
                                              {"PATH", bin}});
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/result").empty() || !server.bodies("/failed").empty(); },
                              60000))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  const Json result = Json::parse(server.bodies("/result").at(0));

  EXPECT_EQ(result["name"]["value"], "Korvi-waste-management");
  EXPECT_TRUE(result["name"]["speechWaiting"]) << result.dump();
  EXPECT_EQ(result["begun"]["value"], tmp + "/korvi-update/panel.deb");
  EXPECT_TRUE(result["begun"]["speechWaiting"]) << result.dump();
  std::printf("with a 3 s which and a 3 s cancel: getName answered in %.1f ms, korvi_update_begin in %.1f ms, "
              "tts_speak after %.0f ms\n",
              result["name"]["ms"].get<double>(), result["begun"]["ms"].get<double>(),
              result["spokenAfter"].get<double>());
  ASSERT_TRUE(e2e::wait_until([&] { return std::filesystem::exists(spoken); }, 10000));
  std::ifstream spoken_file(spoken);
  const std::string arguments{std::istreambuf_iterator<char>(spoken_file), {}};
  EXPECT_EQ(arguments, "-r\n0\n-l\nfa\n--\nsalam\n");
  std::filesystem::remove_all(work);
}

}  // namespace
