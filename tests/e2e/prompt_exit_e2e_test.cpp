// The exit after an installer start while a permission prompt is open, through the real
// program: it ends with status 0, and under valgrind no freed memory is touched on the way
// (the window's teardown destroys the prompt inside GLib, where ASan does not look).
#include <gtest/gtest.h>

#include <cstdio>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "harness.h"
#include "x11_windows.h"

namespace {

// Asks for the location (a prompt), then streams a small installer and starts it once the
// test says "go".
const char* kPanel = R"(<!doctype html><meta charset="utf-8"><script>
(async () => {
  const report = (path, value) => fetch(path, {method: 'POST', body: JSON.stringify(value)});
  try {
    const shell = window.__KORVI_SHELL__;
    navigator.geolocation.getCurrentPosition(() => {}, () => {});
    await shell.core.invoke('korvi_update_begin', {filename: 'tool.deb', total: 3});
    await shell.core.invoke('korvi_update_chunk', {data: 'AAAA'});
    await report('/ready', {});
    while ((await (await fetch('/go')).text()) !== 'go') await new Promise(r => setTimeout(r, 50));
    await report('/installed', {started: await shell.core.invoke('korvi_update_install')});
  } catch (error) {
    await report('/failed', String(error));
  }
})();
</script>)";

struct Wrapper {
  const char* name;
  std::vector<std::string> prefix;  // what the program runs under
};

TEST(PromptAtExit, TheExitAfterAnInstallerStartWithAPromptOpenIsClean) {
  std::vector<Wrapper> runs = {{"plain", {}}};
#ifdef __SANITIZE_ADDRESS__
  // The program is AddressSanitizer's here, which checks the same accesses; valgrind cannot
  // run a program that carries its own allocator.
  std::printf("NOT RUN: under valgrind (this build uses AddressSanitizer, which checks it instead)\n");
#else
  runs.push_back({"under valgrind",
                  {"valgrind", "--quiet", "--leak-check=no", "--error-limit=no", "--num-callers=30",
                   "--trace-children=no"}});
#endif
  for (const Wrapper& run : runs) {
    SCOPED_TRACE(run.name);
    char pattern[] = "/tmp/korvi-prompt-exit.XXXXXX";
    const std::string work = mkdtemp(pattern);
    const std::string bin = work + "/bin", tmp = work + "/tmp";
    mkdir(bin.c_str(), 0755);
    mkdir(tmp.c_str(), 0755);
    std::ofstream(bin + "/xdg-open") << "#!/bin/sh\nexit 0\n";
    chmod((bin + "/xdg-open").c_str(), 0755);
    // A desktop whose default for Debian packages is a package installer, as the hand-off needs.
    const std::string data = work + "/data", config = work + "/config";
    for (const std::string& dir : {data, data + "/applications", config}) mkdir(dir.c_str(), 0755);
    std::ofstream(data + "/applications/korvi-test-installer.desktop")
        << "[Desktop Entry]\nType=Application\nName=Package Installer\nExec=/bin/true %f\n"
           "MimeType=application/vnd.debian.binary-package;\n";
    std::ofstream(config + "/mimeapps.list")
        << "[Default Applications]\napplication/vnd.debian.binary-package=korvi-test-installer.desktop\n";

    bool go = false;
    e2e::LoopbackServer server;
    server.serve_html("/panel", kPanel);
    server.serve_dynamic("/go", [&](const std::string&) {
      e2e::LoopbackServer::Page page;
      page.body = go ? "go" : "wait";
      page.content_type = "text/plain";
      return page;
    });
    for (const char* path : {"/ready", "/installed", "/failed"}) server.serve_html(path, "");
    std::vector<std::string> argv = run.prefix;
    argv.emplace_back(KORVI_E2E_APP);
    e2e::ChildProcess program(argv, {{"KORVI_E2E_PANEL_URL", server.url("/panel")},
                                     {"KORVI_E2E_ORIGIN_PORT", std::to_string(server.port())},
                                     {"TMPDIR", tmp},
                                     {"XDG_DATA_HOME", data},
                                     {"XDG_CONFIG_HOME", config},
                                     {"PATH", bin + ":/usr/bin:/bin"}});
    ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/ready").empty() || !server.bodies("/failed").empty(); },
                                240000))
        << program.standard_error();
    ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
    // The prompt is a window of the program's own, next to the main window.
    ASSERT_TRUE(e2e::wait_until([&] { return e2e::windows_of(program.pid()).size() == 2; }, 60000))
        << "no permission prompt\n" << program.standard_error();

    go = true;
    ASSERT_TRUE(e2e::wait_until([&] { return !server.bodies("/installed").empty() || !server.bodies("/failed").empty(); },
                                60000))
        << program.standard_error();
    ASSERT_EQ(server.bodies("/failed"), std::vector<std::string>{});
    auto status = program.wait(120000);
    ASSERT_TRUE(status.has_value()) << "still running with the prompt open";
    EXPECT_TRUE(status->exited) << "signal " << status->signal;
    EXPECT_EQ(status->code, 0);
    const std::string errors = program.standard_error();
    for (const char* fault : {"Invalid read", "Invalid write", "Invalid free", "Jump to the invalid address"})
      EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    std::filesystem::remove_all(work);
  }
}

}  // namespace
