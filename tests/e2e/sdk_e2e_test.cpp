// The panel kit in the real web view of the real program built with a vendor key: the panel
// page loads the kit's module, reads the application's identity, speaks through the desktop
// speech client (a fake spd-say on PATH), has a wrongly signed installer refused with the
// kit's typed error, then installs a 4 MiB signed installer through the kit: the installer
// starts and the program exits with 0.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "harness.h"
#include "sdk_module.h"

namespace {

using e2e::Json;

// A file that can't be opened reads as an empty string, not an error, so the waits below can poll
// files that another process has yet to write.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string sha256(const std::string& bytes) {
  // GLib returns an allocated hex string; the returned std::string is built from it before
  // g_autofree releases it.
  g_autofree gchar* digest = g_compute_checksum_for_data(
      G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  return digest;
}

// Signs `file` with the build tree's test key; the signature file's text.
std::string sign(const std::string& file, const std::string& comment) {
  // The array only borrows the pointers of `file` and `comment`, which outlive the synchronous
  // spawn; -t puts `comment` into the signature file as minisign's trusted comment.
  const char* argv[] = {KORVI_MINISIGN, "-S", "-s", KORVI_E2E_UPDATE_SECRET_KEY, "-m", file.c_str(),
                        "-t", comment.c_str(), nullptr};
  gint status = -1;
  g_autoptr(GError) error = nullptr;
  // The checks here are EXPECT and not ASSERT, because a fatal assertion can't be used in a
  // function that returns a value. No path search is asked for, so KORVI_MINISIGN has to be a path
  // to the program.
  EXPECT_TRUE(g_spawn_sync(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL, nullptr, nullptr,
                           nullptr, nullptr, &status, &error));
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "minisign -S";
  // With no output file named, minisign writes the signature beside the signed file, with .minisig
  // added to its name.
  return read_file(file + ".minisig");
}

// The page drives the whole exchange and posts its findings back as JSON. It awaits /go-on between
// the refused install and the accepted one, which gives the test a moment when nothing may have
// run. The outer catch turns an unexpected error into a post to /failed, so the test ends with its
// text instead of a timeout.
const char* kPanel = R"(<!doctype html><meta charset="utf-8"><script type="module">
import * as korvi from '/sdk/index.js';
const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
try {
  const info = await korvi.app.info();
  const output = await korvi.speech.available();
  await korvi.speech.speak('سلام دنیا', {lang: 'fa-IR', rate: 1.5});
  const installer = await (await fetch('/installer')).blob();
  const signature = await (await fetch('/signature')).text();
  const wrong = await (await fetch('/wrong-signature')).text();
  let refusal = null;
  try {
    await korvi.update.install(installer, {filename: 'Panel.AppImage', signature: wrong});
  } catch (error) {
    refusal = {name: error.name, message: error.message, typed: error instanceof korvi.UpdateSignatureError};
  }
  await report('/ready', {desktop: korvi.isDesktop(), info, output, refusal});
  await fetch('/go-on');
  const progress = [];
  const path = await korvi.update.install(installer, {
    filename: 'Panel.AppImage', signature, onProgress: (p) => progress.push(p)});
  await report('/installed', {path, progress});
} catch (error) {
  await report('/failed', String(error && error.name) + ': ' + String(error && error.message));
}
</script>)";

TEST(PanelKit, SpeaksAndInstallsASignedInstallerFromThePanelPage) {
  // mkdtemp writes the final name over the X's, so the pattern must be a writable array.
  char pattern[] = "/tmp/korvi-sdk-e2e.XXXXXX";
  const std::string work = mkdtemp(pattern);
  // `ran` and `spoken` are not created here: the installer and the fake spd-say make them, so
  // their presence is itself evidence of a start.
  const std::string bin = work + "/bin", tmp = work + "/tmp", ran = work + "/ran", spoken = work + "/spoken";
  mkdir(bin.c_str(), 0755);
  mkdir(tmp.c_str(), 0755);
  // One line per start, each argument in brackets.
  std::ofstream(bin + "/spd-say") << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done >> '" << spoken
                                  << "'\necho >> '" << spoken << "'\n";
  chmod((bin + "/spd-say").c_str(), 0755);

  // A script that records its run, then 4 MiB of pseudo-random bytes that it never reaches.
  std::string installer = "#!/bin/sh\nprintf started > '" + ran + "'\nexit 0\n";
  // The fixed seed gives the same installer bytes on each run.
  std::mt19937 engine(25);
  for (int i = 0; i < 4 * 1024 * 1024; ++i) installer.push_back(static_cast<char>(engine()));
  const std::string signed_copy = work + "/Panel.AppImage", other_copy = work + "/Other.AppImage";
  std::ofstream(signed_copy, std::ios::binary) << installer;
  // One byte more makes a different file, so `wrong` is a valid signature by the same key that
  // doesn't fit the served installer; the refusal thus rests on the content, not on a foreign key.
  std::ofstream(other_copy, std::ios::binary) << installer + "x";
  const std::string comment = std::string("version:") + KORVI_PROJECT_VERSION;
  const std::string right = sign(signed_copy, comment);
  const std::string wrong = sign(other_copy, comment);

  e2e::LoopbackServer server;
  ASSERT_GT(e2e::serve_panel_kit(server), 0) << "no module files in " << KORVI_SDK_DIR;
  server.serve_html("/panel", kPanel);
  e2e::LoopbackServer::Page binary;
  binary.body = installer;
  binary.content_type = "application/octet-stream";
  server.serve("/installer", binary);
  server.serve_html("/signature", right);
  server.serve_html("/wrong-signature", wrong);
  // These paths only collect what the page posts; the empty answer lets its awaited fetch finish.
  for (const char* path : {"/ready", "/installed", "/failed"}) server.serve_html(path, "");
  bool refusal_checked = false;
  // The page starts the second install only after this answer, so a `ran` file found here could
  // only come from the refused one.
  server.serve_dynamic("/go-on", [&](const std::string&) {
    refusal_checked = true;
    EXPECT_FALSE(std::filesystem::exists(ran)) << "a refused installer ran";
    return e2e::LoopbackServer::Page{};
  });
  // `bin` leads PATH so that the fake spd-say is found before an installed one, and TMPDIR moves
  // the stored installer into the work directory.
  e2e::ChildProcess program({KORVI_E2E_SIGNED_APP}, {{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                                     {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                                     {"TMPDIR", tmp},
                                                     {"PATH", bin + ":/usr/bin:/bin"}});

  ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); },
                              120000))
      << program.standard_error();
  // Comparing with an empty list, rather than testing for emptiness, prints the page's error text
  // when this fails.
  ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
  ASSERT_TRUE(refusal_checked);

  const Json ready = Json::parse(server.bodies("/ready").at(0));
  EXPECT_EQ(ready["desktop"], true);
  const Json package = Json::parse(read_file(std::string(KORVI_SDK_DIR) + "/package.json"));
  EXPECT_EQ(ready["info"]["name"], "Korvi-waste-management");
  EXPECT_EQ(ready["info"]["identifier"], "io.korvi.desktop.waste-management");
  // Together with the next check this ties three versions to one another: the running program's,
  // the kit's package.json and the build's.
  EXPECT_EQ(ready["info"]["version"], package["version"]);
  EXPECT_EQ(package["version"], KORVI_PROJECT_VERSION);
  EXPECT_EQ(package["name"], KORVI_PROJECT_NAME);
  EXPECT_EQ(ready["output"], "native");
  EXPECT_EQ(ready["refusal"], (Json{{"name", "UpdateSignatureError"}, {"message", "update signature invalid"}, {"typed", true}}));

  const Json installed = Json::parse(server.bodies("/installed").at(0));
  const std::string path = installed["path"];
  EXPECT_EQ(path, tmp + "/korvi-update/Panel.AppImage");
  // Digests keep a mismatch to two short lines, where comparing the contents would print
  // megabytes.
  EXPECT_EQ(sha256(read_file(path)), sha256(installer));
  const Json& progress = installed["progress"];
  // Must be fatal, since back() below needs at least one report.
  ASSERT_FALSE(progress.empty());
  // Strictly greater: a report that repeats the previous count fails as well.
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i]["received"], progress[i - 1]["received"]);
  EXPECT_EQ(progress.back(), (Json{{"received", installer.size()}, {"total", installer.size()}, {"percent", 100}}));

  auto status = program.wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(status->exited) << "signal " << status->signal;
  EXPECT_EQ(status->code, 0);
  // The installer is a process of its own and may write its mark after the program has exited,
  // hence the polling. Its printf adds no newline, so the match is exact.
  ASSERT_TRUE(e2e::wait_until([&] { return read_file(ran) == "started"; }, 10000));
  // The cancel and the speech with the mapped rate and language (their order is the shell's
  // business, and a cancel that outlasts its wait may record after the speech).
  ASSERT_TRUE(e2e::wait_until([&] { return std::ranges::count(read_file(spoken), '\n') >= 2; }, 10000));
  std::vector<std::string> starts;
  std::stringstream lines(read_file(spoken));
  for (std::string line; std::getline(lines, line);) starts.push_back(line);
  // Sorting removes the order of arrival: "[-C]" comes before "[-r]..." because 'C' is less than
  // 'r' in ASCII.
  std::ranges::sort(starts);
  // The page's rate 1.5 arrives as 50 and its fa-IR as fa; the "--" keeps text that begins with a
  // dash from being taken for an option.
  EXPECT_EQ(starts, (std::vector<std::string>{"[-C]", "[-r][50][-l][fa][--][سلام دنیا]"}));
  std::filesystem::remove_all(work);
}

}  // namespace
