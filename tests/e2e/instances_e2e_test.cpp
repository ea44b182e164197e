// Two instances of the program at once, sharing one user's data directories: both write
// cookies and local storage at the same time; the next start finds the first one's data
// whole, and the second one's, kept in memory only, nowhere. The same for the remembered
// choices, and whatever lies in their files; and a data directory that cannot be written.
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "config/app_context.h"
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

// Where the program keeps what the user chose, and its data directory.
std::string data_dir() {
  return std::string(g_get_user_data_dir()) + "/" +
         korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier;
}

// The text of a regular file; empty for anything else (a FIFO would block the reader).
std::string read_text(const std::string& path) {
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(path))) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
}

// The file as an object, or null when it is missing or no JSON.
Json read_json(const std::string& path) {
  return Json::parse(read_text(path), nullptr, /*allow_exceptions=*/false);
}

// Removes the remembered choices and whatever was set aside beside them.
void clear_choices() {
  g_mkdir_with_parents(data_dir().c_str(), 0700);
  for (const auto& entry : std::filesystem::directory_iterator(data_dir())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("permissions.json", 0) == 0 || name.rfind("zoom.json", 0) == 0) std::filesystem::remove(entry.path());
  }
}

std::vector<std::string> set_aside(const std::string& name) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir()))
    if (entry.path().filename().string().rfind(name + ".broken-", 0) == 0) names.push_back(entry.path().string());
  return names;
}

unsigned long prompt_of(e2e::ChildProcess& program);
unsigned long main_window_of(e2e::ChildProcess& program);

// Asks for what ?what= names at the first key press (the engine wants a user action behind
// the question) and reports the outcome.
const char* kAsker = R"(<!doctype html><meta charset="utf-8"><p>asking</p><script>
addEventListener('keydown', async () => {
  const what = new URLSearchParams(location.search).get('what');
  const state = what === 'notifications'
      ? await Notification.requestPermission()
      : await new Promise(r => navigator.geolocation.getCurrentPosition(() => r('position'), e => r('error ' + e.code)));
  await fetch('/answered', {method: 'POST', body: JSON.stringify({what, state})});
}, {once: true});
fetch('/loaded', {method: 'POST', body: location.search});
</script>)";

// Starts the program on the asking page and has it ask: the prompt's window, or 0.
unsigned long ask(const e2e::LoopbackServer& server, e2e::ChildProcess& program, const std::string& query) {
  const std::string body = query.substr(query.find('?'));
  if (!e2e::wait_until([&] {
        const std::vector<std::string> loaded = server.bodies("/loaded");
        return std::find(loaded.begin(), loaded.end(), body) != loaded.end();
      }, 60000))
    return 0;
  if (!e2e::type_chord(main_window_of(program), {"space"})) return 0;
  return prompt_of(program);
}

// The process's permission prompt, once it shows.
unsigned long prompt_of(e2e::ChildProcess& program) {
  unsigned long id = 0;
  e2e::wait_until([&] {
    for (const e2e::ManagedWindow& window : e2e::windows_of(program.pid()))
      if (window.title.find("Permission") != std::string::npos) id = window.id;
    return id != 0;
  }, 60000);
  if (id == 0)
    for (const e2e::ManagedWindow& window : e2e::windows_of(program.pid())) ADD_FAILURE() << "window: " << window.title;
  return id;
}

// The program's main window.
unsigned long main_window_of(e2e::ChildProcess& program) {
  unsigned long id = 0;
  e2e::wait_until([&] {
    for (const e2e::ManagedWindow& window : e2e::windows_of(program.pid()))
      if (window.title.find("Permission") == std::string::npos) id = window.id;
    return id != 0;
  }, 60000);
  return id;
}

bool answered(const e2e::LoopbackServer& server, const std::string& what) {
  for (const std::string& body : server.bodies("/answered"))
    if (Json::parse(body).value("what", "") == what) return true;
  return false;
}

// Two instances at once: only the one that owns the data directory writes the remembered
// choices, so an answer given in it survives the other's start, its own answer and its exit.
// (Each used to read the file once and write it whole.)
TEST(Instances, AnAnswerGivenInTheFirstSurvivesTheSecond) {
  clear_choices();
  e2e::LoopbackServer server;
  server.serve_html("/ask", kAsker);
  server.serve_html("/answered", "");
  server.serve_html("/loaded", "");
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());

  auto first = start(server, "/ask?what=notifications");
  const unsigned long first_prompt = ask(server, *first, "/ask?what=notifications");
  ASSERT_NE(first_prompt, 0u) << first->standard_error();
  // The second has read the file before the first's answer is in it.
  auto second = start(server, "/ask?what=geolocation");
  const unsigned long second_prompt = ask(server, *second, "/ask?what=geolocation");
  ASSERT_NE(second_prompt, 0u) << second->standard_error();

  ASSERT_TRUE(e2e::type_chord(first_prompt, {"Return"}));
  ASSERT_TRUE(e2e::wait_until([&] { return answered(server, "notifications"); }, 30000));
  EXPECT_EQ(read_json(data_dir() + "/permissions.json"), Json({{origin + " notifications", false}}));
  ASSERT_TRUE(e2e::type_chord(second_prompt, {"Return"}));
  ASSERT_TRUE(e2e::wait_until([&] { return answered(server, "geolocation"); }, 30000));
  close_and_wait(*second);
  EXPECT_NE(second->standard_error().find("keeps its website data in memory only"), std::string::npos)
      << second->standard_error();
  close_and_wait(*first);
  EXPECT_EQ(read_json(data_dir() + "/permissions.json"), Json({{origin + " notifications", false}}))
      << "the second's answer lived in its memory only";
}

struct HostileFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  bool set_aside;  // a file that was read and found broken; others are only replaced
};

std::vector<HostileFile> hostile_files() {
  return {
      {"nested 200,000 deep",
       [](const std::string& path) {
         write_text(path, "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}");
       },
       true},
      {"16 MiB",
       [](const std::string& path) {
         std::string text = "{";
         for (int i = 0; text.size() < (std::size_t(16) << 20); ++i)
           text += "\"http://127.0.0.1:" + std::to_string(i) + " notifications\": true,";
         text.back() = '}';
         write_text(path, text);
       },
       true},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, false},
  };
}

// Whatever lies at the places of the remembered choices, the program starts, asks, saves
// valid files in their place and exits cleanly.
TEST(StateFiles, DeepHugeOrFifoFilesOfChoicesStartAndSaveSafely) {
  e2e::LoopbackServer server;
  server.serve_html("/ask", kAsker);
  server.serve_html("/answered", "");
  server.serve_html("/loaded", "");
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
  const std::vector<HostileFile> files = hostile_files();
  const HostileFile* hostile_files_data = files.data();
  for (const HostileFile& hostile : files) {
    SCOPED_TRACE(hostile.name);
    clear_choices();
    for (const char* name : {"permissions.json", "zoom.json"}) hostile.make(data_dir() + "/" + name);
    const std::size_t answers = server.bodies("/answered").size();

    const std::string page = "/ask?what=notifications&file=" + std::to_string(&hostile - hostile_files_data);
    auto program = start(server, page);
    const unsigned long prompt = ask(server, *program, page);
    ASSERT_NE(prompt, 0u) << program->standard_error();
    ASSERT_TRUE(e2e::type_chord(prompt, {"Return"}));
    ASSERT_TRUE(e2e::wait_until([&] { return server.bodies("/answered").size() > answers; }, 30000));
    ASSERT_TRUE(e2e::type_chord(main_window_of(*program), {"Control_L", "equal"}));
    EXPECT_TRUE(e2e::wait_until([&] { return read_json(data_dir() + "/zoom.json") == Json({{origin, 1.1}}); }, 30000))
        << read_text(data_dir() + "/zoom.json").substr(0, 200);
    close_and_wait(*program);
    EXPECT_EQ(read_json(data_dir() + "/permissions.json"), Json({{origin + " notifications", false}}));
    for (const char* name : {"permissions.json", "zoom.json"}) {
      EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(data_dir() + "/" + name))) << name;
      EXPECT_EQ(set_aside(name).size(), hostile.set_aside ? 1u : 0u) << name;
    }
  }
}

// Reports what a page is told of its notifications permission.
const char* kNotificationProbe = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const state = (await navigator.permissions.query({name: 'notifications'})).state;
  await fetch('/probed', {method: 'POST', body: JSON.stringify({origin: location.origin, permission: Notification.permission, state})});
})();
</script>)";

// An answer in the file for a site the program never admits (http://localhost:<port> is
// another origin than the admitted 127.0.0.1) reaches neither the engine nor a decision;
// the admitted origin's answer does.
TEST(StateFiles, AnAnswerForAnOriginNeverAdmittedIsNotHonoured) {
  clear_choices();
  e2e::LoopbackServer server;
  server.serve_html("/probe", kNotificationProbe);
  server.serve_html("/probed", "");
  const std::string admitted = "http://127.0.0.1:" + std::to_string(server.port());
  const std::string foreign = "http://localhost:" + std::to_string(server.port());
  write_text(data_dir() + "/permissions.json",
             Json({{foreign + " notifications", true}, {admitted + " notifications", true},
                   {"https://evil.test notifications", true}}).dump());
  for (const std::string& url : {server.other_origin_url("/probe"), server.url("/probe")}) {
    const std::size_t probes = server.bodies("/probed").size();
    auto program = std::make_unique<e2e::ChildProcess>(
        std::vector<std::string>{KORVI_E2E_APP},
        std::map<std::string, std::string>{{"KORVI_E2E_PANEL_URL", url},
                                           {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())}});
    ASSERT_TRUE(e2e::wait_until([&] { return server.bodies("/probed").size() > probes; }, 60000))
        << program->standard_error();
    close_and_wait(*program);
  }
  const std::vector<std::string> probed = server.bodies("/probed");
  ASSERT_EQ(probed.size(), 2u);
  const Json at_foreign = Json::parse(probed[0]), at_admitted = Json::parse(probed[1]);
  EXPECT_EQ(at_foreign["origin"], foreign);
  EXPECT_EQ(at_foreign["permission"], "default");
  EXPECT_NE(at_foreign["state"], "granted");
  EXPECT_EQ(at_admitted["origin"], admitted);
  EXPECT_EQ(at_admitted["permission"], "granted");
  EXPECT_EQ(at_admitted["state"], "granted");
}

// A data directory this user cannot write, as a run of the program with sudo leaves it
// (owned by root), is named in the log with the system's reason; the program starts, keeps
// its website data and choices in memory, and exits cleanly. Run as root, the program runs
// as a second local user; as anyone else, the directory is made 0500.
TEST(DataDirectory, OneThisUserCannotWriteIsNamedWithTheReason) {
  unsigned uid = ::geteuid(), gid = ::getegid();
  std::vector<std::string> argv{KORVI_E2E_APP};
  if (uid == 0) {
    char ids[] = "/tmp/korvi-second-user.XXXXXX";
    const int fd = ::mkstemp(ids);
    if (fd >= 0) ::close(fd);
    ASSERT_GE(fd, 0);
    e2e::ChildProcess script({KORVI_SECOND_USER_SCRIPT, ids});
    const auto made = script.wait(60000);
    std::istringstream(read_text(ids)) >> uid >> gid;
    ::unlink(ids);
    if (!made || !made->exited || made->code != 0 || uid == 0)
      GTEST_SKIP() << "NOT RUN: no second local user could be had (" KORVI_SECOND_USER_SCRIPT ")";
    argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid), "--clear-groups",
            "--", KORVI_E2E_APP};
  }
  char pattern[] = "/tmp/korvi-data-dir.XXXXXX";
  ASSERT_TRUE(::mkdtemp(pattern));
  const std::string base = pattern;
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  // The user's own directories, and a data directory it may read but not write.
  std::map<std::string, std::string> env;
  for (const char* name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
    const std::string dir = base + "/" + name;
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chown(dir.c_str(), uid, gid), 0);
    env[name] = dir;
  }
  const std::string identifier = korvi::config::build_app_context(korvi::config::product_context_options()).identity.identifier;
  const std::string data = base + "/data/" + identifier;
  ASSERT_EQ(g_mkdir_with_parents(data.c_str(), 0755), 0);
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(data.c_str(), 0500), 0);
  }
  env["XDG_DATA_HOME"] = base + "/data";
  env["DBUS_SESSION_BUS_ADDRESS"] = "";  // the test's bus is root's
  e2e::LoopbackServer server;
  server.serve_html("/page", "<!doctype html><p>page</p>");
  env["KORVI_E2E_PANEL_URL"] = server.url("/page");
  env["KORVI_E2E_ORIGIN_PORT"] = std::to_string(server.port());

  e2e::ChildProcess program(argv, env);
  close_and_wait(program);
  const std::string log = program.standard_error();
  EXPECT_NE(log.find("cannot write the data directory " + data + " (" + data + ": Permission denied)"),
            std::string::npos)
      << log;
  EXPECT_EQ(log.find("another instance"), std::string::npos) << log;
  EXPECT_FALSE(std::filesystem::exists(data + "/instance.lock"));
  ::chmod(data.c_str(), 0700);
  std::filesystem::remove_all(base);
}

}  // namespace
