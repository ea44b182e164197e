// Two instances of the program at once, sharing one user's data directories: both write
// cookies and local storage at the same time; the next start finds the first one's data
// whole, and the second one's, kept in memory only, nowhere.
#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "harness.h"
#include "x11_windows.h"

namespace {

using e2e::Json;

const char* kWriter = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const who = new URLSearchParams(location.search).get('who');
  document.cookie = `who_${who}=${who}-cookie; Max-Age=86400; Path=/`;
  for (let i = 0; i < 300; i++) localStorage.setItem(`${who}-${i}`, 'v'.repeat(200) + i);
  await fetch('/written', {method: 'POST', body: JSON.stringify({who})});
})();
</script>)";

const char* kReader = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const intact = who => {
    let n = 0;
    for (let i = 0; i < 300; i++) n += localStorage.getItem(`${who}-${i}`) === 'v'.repeat(200) + i;
    return n;
  };
  await fetch('/read', {method: 'POST', body: JSON.stringify({cookie: document.cookie, a: intact('a'), b: intact('b')})});
})();
</script>)";

std::unique_ptr<e2e::ChildProcess> start(const e2e::LoopbackServer& server, const std::string& path) {
  return std::make_unique<e2e::ChildProcess>(
      std::vector<std::string>{KORVI_E2E_APP},
      std::map<std::string, std::string>{{"KORVI_E2E_PANEL_URL", server.url(path)},
                                         {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())}});
}

// Closes the program's window as the user would and waits for its exit.
void close_and_wait(e2e::ChildProcess& program) {
  ASSERT_TRUE(e2e::wait_until([&] { return !e2e::windows_of(program.pid()).empty(); }));
  e2e::close_window(e2e::windows_of(program.pid())[0].id);
  const auto status = program.wait(20000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited && status->code == 0) << program.standard_error();
}

TEST(Instances, TwoAtOnceNeitherDamagesTheOthersData) {
  e2e::LoopbackServer server;
  server.serve_html("/writer", kWriter);
  server.serve_html("/reader", kReader);
  server.serve_html("/written", "");
  server.serve_html("/read", "");

  auto a = start(server, "/writer?who=a");
  auto b = start(server, "/writer?who=b");
  ASSERT_TRUE(e2e::wait_until([&] { return server.bodies("/written").size() == 2; }, 60000))
      << a->standard_error() << b->standard_error();
  close_and_wait(*a);
  close_and_wait(*b);
  const std::string memory_only = "keeps its website data in memory only";
  const bool a_kept = a->standard_error().find(memory_only) == std::string::npos;
  const bool b_kept = b->standard_error().find(memory_only) == std::string::npos;
  ASSERT_NE(a_kept, b_kept) << "exactly one instance owns the data directories";

  auto reader = start(server, "/reader");
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/read").empty(); }, 60000)) << reader->standard_error();
  close_and_wait(*reader);
  const Json read = Json::parse(server.bodies("/read").at(0));
  const std::string owner = a_kept ? "a" : "b", other = a_kept ? "b" : "a";
  EXPECT_EQ(read["cookie"], "who_" + owner + "=" + owner + "-cookie");
  EXPECT_EQ(read[owner], 300);
  EXPECT_EQ(read[other], 0);
}

}  // namespace
