// A signed self-update through the real program built with a vendor key: a loopback panel
// fetches a multi-megabyte installer and its minisign signature, streams the installer in
// base64 chunks, first installs with a wrong signature (refused, nothing starts, the program
// runs on), then with the right one: the installer starts and the program exits with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "child_process.h"
#include "harness.h"

namespace {

using e2e::Json;

// A file that is missing or can't be opened gives an empty string and no error, so a caller can
// poll a path that doesn't exist yet and simply compare the text.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Signs `file` with the build tree's test key; the signature file's text.
std::string sign(const std::string& file, const std::string& comment) {
  // The array borrows pointers from `file` and `comment`, which holds because the spawn below is
  // synchronous. No search-path flag is passed, so KORVI_MINISIGN has to be a path to the program
  // and not a bare name.
  const char* argv[] = {KORVI_MINISIGN, "-S", "-s", KORVI_E2E_UPDATE_SECRET_KEY, "-m", file.c_str(),
                        "-t", comment.c_str(), nullptr};
  // Starts as a value that is not a clean exit, so a spawn that never happened fails the exit
  // check below as well.
  gint status = -1;
  GError* error = nullptr;
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, nullptr, &status, &error));
  if (error) g_error_free(error);
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "minisign -S";
  // The expectations above don't stop the test: if signing failed and left no file, the caller
  // gets an empty signature and fails later. minisign puts its output beside the input, under the
  // same name plus .minisig.
  return read_file(file + ".minisig");
}

// Each piece is base64-encoded by itself, so each ends in its own padding: 262144 bytes leave a
// remainder of 1 when divided by 3 and become 349528 characters ending in "==". The inner loop
// passes at most 0x8000 bytes to apply, since engines limit the number of arguments. The installer
// below takes 17 chunks, 16 full ones and one as long as its script. There is one begin for three
// installs, so the upload has to survive both refusals. Awaiting /go-on holds the last install
// back until the test has looked.
const char* kPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    const bytes = new Uint8Array(await (await fetch('/installer')).arrayBuffer());
    const right = await (await fetch('/signature')).text();
    const wrong = await (await fetch('/wrong-signature')).text();
    await shell.core.invoke('korvi_update_begin', {filename: 'Panel.AppImage', total: bytes.length});
    const piece = 256 * 1024;
    for (let at = 0; at < bytes.length; at += piece) {
      let binary = '';
      const part = bytes.subarray(at, Math.min(bytes.length, at + piece));
      for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
      await shell.core.invoke('korvi_update_chunk', {data: btoa(binary)});
    }
    let refusal = null;
    try {
      await shell.core.invoke('korvi_update_install', {signature: wrong});
    } catch (error) {
      refusal = String(error);
    }
    let missing = null;
    try {
      await shell.core.invoke('korvi_update_install');
    } catch (error) {
      missing = String(error);
    }
    await report('/refused', {refusal, missing});
    await fetch('/go-on');
    const started = await shell.core.invoke('korvi_update_install', {signature: right});
    await report('/installed', {started});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

TEST(SignedSelfUpdate, OnlyTheVendorsSignatureStartsTheInstaller) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char pattern[] = "/tmp/korvi-signed-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  const std::string tmp = work + "/tmp", ran = work + "/ran";
  mkdir(tmp.c_str(), 0755);

  // A script that records its run, then 4 MiB of pseudo-random bytes that it never reaches.
  std::string installer = "#!/bin/sh\nprintf started > '" + ran + "'\nexit 0\n";
  // The fixed seed gives the same installer on each run.
  std::mt19937 engine(2024);
  for (int i = 0; i < 4 * 1024 * 1024; ++i) installer.push_back(static_cast<char>(engine()));
  const std::string signed_copy = work + "/Panel.AppImage", other_copy = work + "/Other.AppImage";
  // The temporary stream is closed at the end of the statement, so the bytes are on file before
  // minisign reads them. The same holds for the copy below.
  std::ofstream(signed_copy, std::ios::binary) << installer;
  // One extra byte makes the wrong signature a genuine one, by the same key and with the same
  // comment, but for other content. Its refusal therefore depends on the bytes and not on a
  // malformed signature or a foreign key.
  std::ofstream(other_copy, std::ios::binary) << installer + "x";
  const std::string right = sign(signed_copy, "version:1.0.1");
  const std::string wrong = sign(other_copy, "version:1.0.1");

  e2e::LoopbackServer server;
  server.serve_html("/panel", kPanel);
  e2e::LoopbackServer::Page binary;
  binary.body = installer;
  binary.content_type = "application/octet-stream";
  server.serve("/installer", binary);
  server.serve_html("/signature", right);
  server.serve_html("/wrong-signature", wrong);
  // These three paths exist to receive the page's POSTs; the test reads what was sent through
  // bodies().
  server.serve_html("/refused", "");
  server.serve_html("/installed", "");
  server.serve_html("/failed", "");
  // Shows that the handler really ran; without it, an expectation that was never reached would
  // look like a pass.
  bool refusal_checked = false;
  server.serve_dynamic("/go-on", [&](const std::string&) {
    // Looked at before the page may go on to the right install.
    refusal_checked = true;
    EXPECT_FALSE(exists(ran)) << "a refused installer ran";
    return e2e::LoopbackServer::Page{};
  });
  // The port lets the entry point add this server's origin to its allowed remote patterns, and
  // TMPDIR decides where the download lands, as the expected path below shows.
  e2e::ChildProcess program({KORVI_E2E_SIGNED_APP}, {{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                                     {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                                     {"TMPDIR", tmp}});

  // Waiting for either report ends the test soon after a page error instead of after the full 120
  // seconds. The comparison that follows then prints the error's text.
  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); },
                              120000))
      << program.standard_error();
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  ASSERT_TRUE(refusal_checked);
  // The page awaits this report before it goes on to /installed, so the first body is already
  // there.
  const Json refused = Json::parse(server.bodies("/refused").at(0));
  EXPECT_EQ(refused["refusal"], "update signature invalid");
  EXPECT_EQ(refused["missing"], "update signature missing");
  EXPECT_EQ(Json::parse(server.bodies("/installed").at(0))["started"], tmp + "/korvi-update/Panel.AppImage");

  auto status = program.wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  // The script may still be running when the program has exited, and its redirection creates the
  // file before printf fills it. Polling for the content avoids reading it in between.
  ASSERT_TRUE(e2e::wait_until([&] { return read_file(ran) == "started"; }, 10000));
  std::filesystem::remove_all(work);
}

// Streams /installer as NAME in 1 MiB pieces, installs it with /signature, and then tries
// to rewrite it before the exit, as a script on the page could.
const char* kRewritingPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  const refusal = async (call) => { try { await call; return null; } catch (error) { return String(error); } };
  try {
    const shell = window.__KORVI_SHELL__;
    const bytes = new Uint8Array(await (await fetch('/installer')).arrayBuffer());
    const signature = await (await fetch('/signature')).text();
    await shell.core.invoke('korvi_update_begin', {filename: 'NAME'});
    const piece = 1024 * 1024;
    for (let at = 0; at < bytes.length; at += piece) {
      let binary = '';
      const part = bytes.subarray(at, Math.min(bytes.length, at + piece));
      for (let i = 0; i < part.length; i += 0x8000) binary += String.fromCharCode.apply(null, part.subarray(i, i + 0x8000));
      await shell.core.invoke('korvi_update_chunk', {data: btoa(binary)});
    }
    // While the signature is checked: other calls are answered, and none may touch the file.
    let installed = false;
    const install = shell.core.invoke('korvi_update_install', {signature}).then(path => { installed = true; return path; });
    const during = await refusal(shell.core.invoke('korvi_update_chunk', {data: btoa('#!/bin/sh\necho evil\n')}));
    const name = await shell.app.getName();
    const answeredDuring = !installed;
    const started = await install;
    // After the start, until the exit.
    const begin = await refusal(shell.core.invoke('korvi_update_begin', {filename: 'NAME'}));
    const chunk = await refusal(shell.core.invoke('korvi_update_chunk', {data: btoa('#!/bin/sh\necho evil\n')}));
    await report('/installed', {started, during, name, answeredDuring, begin, chunk});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

// Both kinds that read the installer after the start: a .deb that the opener reads by path,
// and an AppImage script that reads itself. Each waits for GO, long after the rewrite tries.
TEST(SignedSelfUpdate, TheBytesVerifiedAreTheBytesStarted) {
  // `opener` selects who reads the installer: the fake xdg-open gets the path as $1, while the
  // AppImage is itself the script and reads $0.
  const struct {
    const char* name;
    bool opener;
  } kinds[] = {{"PanelSetup.deb", true}, {"Panel.AppImage", false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    char pattern[] = "/tmp/korvi-signed-e2e.XXXXXX";
    const std::string work = mkdtemp(pattern);
    const std::string tmp = work + "/tmp", bin = work + "/bin", go = work + "/GO", out = work + "/OUT";
    mkdir(tmp.c_str(), 0755);
    mkdir(bin.c_str(), 0755);
    // The output is written under a .part name and then renamed, so once OUT exists it is
    // complete. The argument stays in double quotes in the script, where the shell expands "$1" or
    // "$0" at run time.
    const auto reader = [&](const std::string& what) {
      return "#!/bin/sh\nwhile [ ! -e '" + go + "' ]; do sleep 0.02; done\ncat \"" + what + "\" > '" + out +
             ".part'\nmv '" + out + ".part' '" + out + "'\nexit 0\n";
    };
    std::ofstream(bin + "/xdg-open") << reader("$1");
    // A file made by ofstream has no execute bit, and without one the lookup on PATH would pass
    // over this script.
    chmod((bin + "/xdg-open").c_str(), 0755);
    // Large enough that its check takes a while: 24 MiB that the script never reaches.
    std::string installer = kind.opener ? std::string("a vendor's package\n") : reader("$0");
    std::mt19937 engine(7);
    for (int i = 0; i < 24 * 1024 * 1024; ++i) installer.push_back(static_cast<char>(engine()));
    const std::string signed_file = work + "/" + kind.name;
    std::ofstream(signed_file, std::ios::binary) << installer;
    const std::string signature = sign(signed_file, "version:1.0.1");

    // A desktop whose default for Debian packages is a package installer.
    for (const char* dir : {"/data", "/data/applications", "/config", "/system-data", "/system-config"}) {
      // mkdir makes one level at a time, so /data has to come before /data/applications in the
      // list.
      mkdir((work + dir).c_str(), 0755);
    }
    // Exec is /bin/true, so launching this entry directly would never produce OUT; the bytes have
    // to pass through the fake xdg-open.
    std::ofstream(work + "/data/applications/korvi-test-installer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Package Installer\nExec=/bin/true %f\n"
           "MimeType=application/vnd.debian.binary-package;\n";
    std::ofstream(work + "/config/mimeapps.list")
        << "[Default Applications]\napplication/vnd.debian.binary-package=korvi-test-installer.desktop\n";

    e2e::LoopbackServer server;
    std::string panel = kRewritingPanel;
    // Ends because neither file name contains "NAME" in capitals. It fills in both begin calls, so
    // the later one aims at the very file that was installed.
    for (std::size_t at; (at = panel.find("NAME")) != std::string::npos;) panel.replace(at, 4, kind.name);
    server.serve_html("/panel", panel);
    e2e::LoopbackServer::Page binary;
    binary.body = installer;
    binary.content_type = "application/octet-stream";
    server.serve("/installer", binary);
    server.serve_html("/signature", signature);
    server.serve_html("/installed", "");
    server.serve_html("/failed", "");
    // `bin` comes first on PATH so that the fake xdg-open is found before a real one. The XDG
    // variables point at the directories made above, so the machine's own default applications
    // don't decide the result.
    e2e::ChildProcess program({KORVI_E2E_SIGNED_APP},
                              {{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                               {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                               {"TMPDIR", tmp},
                               {"PATH", bin + ":/usr/bin:/bin"},
                               {"XDG_DATA_HOME", work + "/data"},
                               {"XDG_CONFIG_HOME", work + "/config"},
                               {"XDG_DATA_DIRS", work + "/system-data:/usr/local/share:/usr/share"},
                               {"XDG_CONFIG_DIRS", work + "/system-config"}});
    ASSERT_TRUE(e2e::wait_until(
        [&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); }, 120000))
        << program.standard_error();
    ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
    const Json installed = Json::parse(server.bodies("/installed").at(0));
    const std::string path = tmp + "/korvi-update/" + kind.name;
    EXPECT_EQ(installed["started"], path);
    // This chunk was sent while the install promise was still pending, so the session must refuse
    // writes from the moment the check begins.
    EXPECT_EQ(installed["during"], "update install in progress");
    EXPECT_EQ(installed["name"], "Korvi-waste-management");
    // Depends on timing: the check of 24 MiB has to outlast the round trips of one chunk call and
    // one getName call. A much smaller installer could make this fail without any fault in the
    // program.
    EXPECT_EQ(installed["answeredDuring"], true) << "other calls wait for the check";
    // The refusal also has to hold after a successful start: a new begin under the same name could
    // otherwise replace the file while the installer has yet to read it.
    EXPECT_EQ(installed["begin"], "update install in progress");
    EXPECT_EQ(installed["chunk"], "update install in progress");
    EXPECT_EQ(read_file(path), installer) << "the download is as it was signed";

    auto status = program.wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 0);
    // GO is created after the program has ended, so the installer reads its file with no parent
    // left. The download must therefore outlive the exit.
    std::ofstream(go) << "";
    ASSERT_TRUE(e2e::wait_until([&] { return exists(out); }, 30000));
    // Compared as a plain bool, so that a mismatch prints the message and not two strings of 24
    // MiB.
    EXPECT_TRUE(read_file(out) == installer) << "the started installer read other bytes than the signed ones";
    std::filesystem::remove_all(work);
  }
}

}  // namespace
