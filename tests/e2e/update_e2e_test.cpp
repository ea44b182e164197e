// The whole self-update through the real program: a loopback panel streams an installer in
// base64 chunks through the command channel, follows the progress events, has it started,
// and the program exits with status 0 shortly after.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "child_process.h"
#include "harness.h"
#include "x11_windows.h"

namespace {

using e2e::Json;

// Answers "" for a file that is not there yet, which the waits on `opened` below rely on: they
// poll until the text is no longer empty.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Lower-case hex, two digits a byte, the same form the page builds with toString(16) and padStart,
// so the two digests compare as plain strings.
std::string sha256(const std::string& bytes) {
  gchar* digest = g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()),
                                              bytes.size());
  std::string out = digest;
  g_free(digest);
  return out;
}

// Replaces what the file held but makes no folders, so the callers make them first. The stream is
// a temporary and closes at the end of the statement, so the text is written out before the next
// step.
void write_text(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The desktop's applications under `root`: GIO's default for Debian packages is the desktop
// entry `handler` (none when empty), whatever the machine's own entries say. The machine's
// shared data (settings schemas, the MIME database) stays in reach. Answers the variables
// that point the program there.
std::map<std::string, std::string> desktop(const std::string& root, const std::string& handler) {
  // mkdir makes one level at a time, so a folder stands before those inside it, and `root` has to
  // exist already.
  for (const char* dir : {"/data", "/data/applications", "/config", "/system-data", "/system-config"}) {
    mkdir((root + dir).c_str(), 0755);
  }
  // The entry runs /bin/true, so starting it leaves no trace; what the tests look at is the record
  // kept by their own xdg-open script.
  write_text(root + "/data/applications/korvi-test-installer.desktop",
             "[Desktop Entry]\nType=Application\nName=Package Installer\nExec=/bin/true %f\n"
             "MimeType=application/vnd.debian.binary-package;\n");
  // This entry does not list the Debian package type itself. It becomes the handler for packages
  // only through the default written to mimeapps.list below.
  write_text(root + "/data/applications/korvi-test-browser.desktop",
             "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %u\nCategories=Network;WebBrowser;\n"
             "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;\n");
  // With "korvi-test-browser.desktop" the group gets the line
  // application/vnd.debian.binary-package=korvi-test-browser.desktop; with an empty handler it
  // holds its heading alone.
  write_text(root + "/config/mimeapps.list",
             "[Default Applications]\n" +
                 (handler.empty() ? std::string() : "application/vnd.debian.binary-package=" + handler + "\n"));
  // The user's data and config folders and the system config folder are all under `root`, so
  // defaults set in the machine's own config are not read. Only the data search path goes on to
  // the machine's shares, after the empty folder.
  return {{"XDG_DATA_HOME", root + "/data"},
          {"XDG_CONFIG_HOME", root + "/config"},
          {"XDG_DATA_DIRS", root + "/system-data:/usr/local/share:/usr/share"},
          {"XDG_CONFIG_DIRS", root + "/system-config"}};
}

// insert leaves keys that are already there, so on a duplicate `env` wins over `more`. `env` is a
// copy, and the caller's map stays as it was.
std::map<std::string, std::string> with(std::map<std::string, std::string> env,
                                        const std::map<std::string, std::string>& more) {
  env.insert(more.begin(), more.end());
  return env;
}

// The panel: 3 MiB of pseudo-random bytes, in 256 KiB pieces, then the install.
const char* kPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    const size = 3 * 1024 * 1024 + 17, piece = 256 * 1024;
    const bytes = new Uint8Array(size);
    let seed = 12345;
    for (let i = 0; i < size; i++) { seed = (seed * 1103515245 + 12345) >>> 0; bytes[i] = seed >>> 24; }
    const digest = Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', bytes)))
        .map(b => b.toString(16).padStart(2, '0')).join('');
    const events = [];
    await shell.event.listen('korvi://update-progress', e => events.push(e.payload));
    const path = await shell.core.invoke('korvi_update_begin', {filename: 'C:\\Downloads\\Panel Setup (2).deb', total: size});
    const answers = [];
    for (let at = 0; at < size; at += piece) {
      let binary = '';
      const part = bytes.subarray(at, Math.min(size, at + piece));
      for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
      answers.push(await shell.core.invoke('korvi_update_chunk', {data: btoa(binary)}));
    }
    while (events.length < answers.length) await new Promise(r => setTimeout(r, 10));
    await report('/streamed', {path, digest, answers, events});
    const started = await shell.core.invoke('korvi_update_install');
    await report('/installed', {started});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

// The page drives the update and the test checks it from outside: first the stream's answers,
// events and file, then the exit, then what reached xdg-open. The later checks need the page's
// reports, so the waits come before the parsing.
TEST(SelfUpdate, StreamsStartsTheInstallerAndExits) {
  // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/korvi-update-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string bin = work + "/bin", tmp = work + "/tmp", opened = work + "/opened";
  mkdir(bin.c_str(), 0755);
  mkdir(tmp.c_str(), 0755);
  // The script records the number of its arguments and then each one on a line of its own, so a
  // path split into words would show as a count other than 1.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > " << opened << "\n";
  chmod((bin + "/xdg-open").c_str(), 0755);

  e2e::LoopbackServer server;
  server.serve_html("/panel", kPanel);
  // The page reports the stream and waits for this answer before it calls the install, so
  // this reading comes before the install began, and so before its 900 ms exit delay began.
  std::chrono::steady_clock::time_point streamed_at{};
  server.serve_dynamic("/streamed", [&](const std::string&) {
    streamed_at = std::chrono::steady_clock::now();
    return e2e::LoopbackServer::Page{};
  });
  server.serve_html("/installed", "");
  server.serve_html("/failed", "");
  // `bin` comes first in PATH, so a lookup of xdg-open finds the script above before the system's
  // own.
  e2e::ChildProcess program({KORVI_E2E_APP}, with({{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                                   {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                                   {"TMPDIR", tmp},
                                                   {"PATH", bin + ":/usr/bin:/bin"}},
                                                  desktop(work, "korvi-test-installer.desktop")));

  // Waiting for either report ends the wait as soon as the page fails, not after the full minute.
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); },
                              60000))
      << program.standard_error();
  // Comparing with an empty list, instead of asking whether it is empty, prints the page's error
  // text when this fails.
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});

  // The page awaits its /streamed report before it asks for the install, so once /installed is in,
  // this body is there too.
  const Json streamed = Json::parse(server.bodies("/streamed").at(0));
  const std::string path = streamed["path"];
  // The page asked for C:\Downloads\Panel Setup (2).deb: the folders, the space and the
  // parentheses are gone from the name, and the file lies under the TMPDIR given above.
  EXPECT_EQ(path, tmp + "/korvi-update/PanelSetup2.deb");
  // The page took its digest over the raw bytes before base64, so a piece lost, repeated or out of
  // order would change the file's digest.
  EXPECT_EQ(sha256(read_file(path)), streamed["digest"]);
  // Has to equal `size` in kPanel: 3145728 + 17 = 3145745 bytes.
  const std::uint64_t total = 3 * 1024 * 1024 + 17;
  const Json& events = streamed["events"];
  const Json& answers = streamed["answers"];
  // 3 MiB is twelve pieces of 256 KiB, and the 17 bytes left over make the thirteenth. Both sizes
  // are asserted because the loop indexes the two lists together.
  ASSERT_EQ(events.size(), 13u);
  ASSERT_EQ(answers.size(), 13u);
  for (size_t i = 0; i < events.size(); ++i) {
    // The count includes the piece just sent: 262144 for i = 0 and 3145728 for i = 11. For i = 12
    // the product is 3407872, which the minimum brings down to 3145745.
    const std::uint64_t received = std::min<std::uint64_t>(total, (i + 1) * 256 * 1024);
    EXPECT_EQ(answers[i], received);
    EXPECT_EQ(events[i]["received"], received);
    EXPECT_EQ(events[i]["total"], total);
    // Rounded to the nearest whole number: the first piece is 8.33, so 8. The twelfth is 99.9995,
    // so 100 is already reported with 17 bytes still to come.
    const int percent = int(std::lround(double(received) / double(total) * 100.0));
    EXPECT_EQ(events[i]["percent"], std::min(percent, 100));
    // Exactly the three fields checked above, so a field added to the event's payload fails here.
    EXPECT_EQ(events[i].size(), 3u);
  }
  // The install call takes no path; it answers with the one that korvi_update_begin gave.
  EXPECT_EQ(Json::parse(server.bodies("/installed").at(0))["started"], path);

  auto status = program.wait(15000);
  ASSERT_TRUE(status.has_value());
  // A program ended by a signal has no exit code of its own to compare, so the kind of ending is
  // checked before the code.
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  // The exit comes after the answer (the page reported it while the program still ran) and
  // not before the full delay: the program waits 900 ms on the same monotonic clock from a
  // moment after `streamed_at`, so however slow the machine, this bound cannot be missed.
  EXPECT_GE(std::chrono::steady_clock::now() - streamed_at, std::chrono::milliseconds(900));
  // The script is a process of its own and may finish after the program has gone. The shell also
  // creates the file empty before printf fills it, so the wait is for text and not for the file to
  // exist.
  ASSERT_TRUE(e2e::wait_until([&] { return !read_file(opened).empty(); }, 5000));
  EXPECT_EQ(read_file(opened), "1\n" + path + "\n");
  // A failed ASSERT returns before this line and leaves the folder in /tmp; a failed EXPECT does
  // not stop the removal.
  std::filesystem::remove_all(work);
}

// A small installer streamed at once; the install waits until the test says "go".
const char* kWaitingPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    await shell.core.invoke('korvi_update_begin', {filename: 'tool.deb', total: 3});
    await shell.core.invoke('korvi_update_chunk', {data: 'AAAA'});
    await report('/ready', {});
    while ((await (await fetch('/go')).text()) !== 'go') await new Promise(r => setTimeout(r, 50));
    const started = await shell.core.invoke('korvi_update_install');
    await report('/installed', {started});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

// The print dialog runs a loop of its own above the main loop; the exit after the install
// must come all the same, with status 0.
TEST(SelfUpdate, ExitsAfterTheInstallWhileThePrintDialogIsOpen) {
  char pattern[] = "/tmp/korvi-update-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string bin = work + "/bin", tmp = work + "/tmp", opened = work + "/opened";
  mkdir(bin.c_str(), 0755);
  mkdir(tmp.c_str(), 0755);
  // Unlike the script in the test above, this one records the arguments without their count.
  std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$@\" > " << opened << "\n";
  chmod((bin + "/xdg-open").c_str(), 0755);

  // Holds the install back: the page asks /go every 50 ms and goes on only when the answer is
  // exactly "go".
  bool go = false;
  e2e::LoopbackServer server;
  server.serve_html("/panel", kWaitingPanel);
  // The handler reads `go` anew on each request, so setting the variable is enough to release the
  // page at its next poll.
  server.serve_dynamic("/go", [&](const std::string&) {
    e2e::LoopbackServer::Page page;
    page.body = go ? "go" : "wait";
    page.content_type = "text/plain";
    return page;
  });
  for (const char* path : {"/ready", "/installed", "/failed"}) server.serve_html(path, "");
  e2e::ChildProcess program({KORVI_E2E_APP}, with({{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                                   {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                                   {"TMPDIR", tmp},
                                                   {"PATH", bin + ":/usr/bin:/bin"}},
                                                  desktop(work, "korvi-test-installer.desktop")));
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/ready").empty() || !server.bodies("/failed").empty(); },
                              60000))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  std::vector<e2e::ManagedWindow> windows = e2e::windows_of(program.pid());
  // With exactly one window, windows[0] is surely the one to type into, and a count of two further
  // down means that the dialog has been added.
  ASSERT_EQ(windows.size(), 1u);

  // Ctrl+P as the user types it; the key handler opens the print dialog.
  bool dialog = false;
  // A chord that brings up no second window within 3 s is typed again, five times at most. The
  // loop ends once the dialog is there, so no further chord is typed at it.
  for (int attempt = 0; attempt < 5 && !dialog; ++attempt) {
    ASSERT_TRUE(e2e::type_chord(windows[0].id, {"Control_L", "p"}));
    dialog = e2e::wait_until([&] { return e2e::windows_of(program.pid()).size() == 2; }, 3000);
  }
  ASSERT_TRUE(dialog) << "the print dialog did not open";

  // Set only after the dialog is seen, so the install call is made while the dialog's own loop is
  // running.
  go = true;
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); }))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  // If the dialog had closed by now, the exit checked below would no longer show that the nested
  // loop can be left.
  EXPECT_EQ(e2e::windows_of(program.pid()).size(), 2u) << "the dialog was open when the answer came";

  // Nothing in the test closes the dialog, so the program has to end with it still open.
  auto status = program.wait(10000);
  ASSERT_TRUE(status.has_value()) << "still running with the print dialog open";
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  // The expected path is the one the page was given, so this test does not depend on how the file
  // name is formed.
  const std::string path = Json::parse(server.bodies("/installed").at(0))["started"];
  ASSERT_TRUE(e2e::wait_until([&] { return !read_file(opened).empty(); }, 5000));
  EXPECT_EQ(read_file(opened), path + "\n");
  std::filesystem::remove_all(work);
}

// A package installed on a desktop whose handler for it is a web browser: refused, the
// program runs on; once a package installer is the default, the same install starts it.
const char* kPackagePanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    const path = await shell.core.invoke('korvi_update_begin', {filename: 'PanelSetup.deb'});
    await shell.core.invoke('korvi_update_chunk', {data: btoa('a package')});
    let refusal = null;
    try { await shell.core.invoke('korvi_update_install'); } catch (error) { refusal = String(error); }
    await report('/refused', {path, refusal});
    while ((await (await fetch('/go')).text()) !== 'go') await new Promise(r => setTimeout(r, 50));
    // The desktop's change reaches the program through its file monitors a moment later.
    for (;;) {
      try {
        const started = await shell.core.invoke('korvi_update_install');
        await report('/installed', {started});
        return;
      } catch (error) {
        if (String(error) !== refusal) throw error;
        await new Promise(r => setTimeout(r, 50));
      }
    }
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

// Two phases in one run of the program: the browser is the default and the install is refused,
// then the default changes on disk and the same file is installed without being streamed again.
TEST(SelfUpdate, APackageNeedsAPackageInstallerOnTheDesktop) {
  char pattern[] = "/tmp/korvi-update-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string bin = work + "/bin", tmp = work + "/tmp", opened = work + "/opened";
  mkdir(bin.c_str(), 0755);
  mkdir(tmp.c_str(), 0755);
  // Appends, where the other tests' scripts overwrite. The page may call the install many times,
  // and each opening would leave its own line.
  write_text(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> " + opened + "\n");
  chmod((bin + "/xdg-open").c_str(), 0755);

  // Keeps the page from trying again until the refusal has been checked and the new default
  // written.
  bool go = false;
  e2e::LoopbackServer server;
  server.serve_html("/panel", kPackagePanel);
  server.serve_dynamic("/go", [&](const std::string&) {
    e2e::LoopbackServer::Page page;
    page.body = go ? "go" : "wait";
    page.content_type = "text/plain";
    return page;
  });
  for (const char* path : {"/refused", "/installed", "/failed"}) server.serve_html(path, "");
  e2e::ChildProcess program({KORVI_E2E_APP}, with({{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                                   {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                                   {"TMPDIR", tmp},
                                                   {"PATH", bin + ":/usr/bin:/bin"}},
                                                  desktop(work, "korvi-test-browser.desktop")));
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/refused").empty() || !server.bodies("/failed").empty(); },
                              60000))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  const Json refused = Json::parse(server.bodies("/refused").at(0));
  // String(error) would put "Error: " before the message of an ordinary Error object, so the exact
  // match also shows that the call rejects with the bare text. Had the install gone through,
  // `refusal` would be null.
  EXPECT_EQ(refused["refusal"], "no installer for Debian packages on this desktop");
  // A timeout of 0 only looks at the state at this moment. An exit that came later would show as
  // well, since /installed could then not arrive.
  EXPECT_FALSE(program.wait(0).has_value()) << "the program runs on";
  EXPECT_TRUE(read_file(opened).empty()) << "nothing was handed to the desktop";

  // Replaces the list that desktop() wrote, in the config folder the running program was started
  // with. The page repeats the install for as long as it gets the same refusal, so the test need
  // not know when the program notices the change.
  write_text(work + "/config/mimeapps.list",
             "[Default Applications]\napplication/vnd.debian.binary-package=korvi-test-installer.desktop\n");
  go = true;
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); },
                              60000))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  // The same path as before the refusal: a refused install leaves the streamed file ready for the
  // next call.
  EXPECT_EQ(Json::parse(server.bodies("/installed").at(0))["started"], refused["path"]);
  auto status = program.wait(15000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  ASSERT_TRUE(e2e::wait_until([&] { return !read_file(opened).empty(); }, 5000));
  // A single line, although the install was called at least twice: the refused calls opened
  // nothing, and the one that succeeded opened the file once.
  EXPECT_EQ(read_file(opened), refused["path"].get<std::string>() + "\n");
  std::filesystem::remove_all(work);
}

}  // namespace
