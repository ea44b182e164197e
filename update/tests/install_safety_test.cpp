// What an install starts is what it verified: once the check begins, no update command can
// change the file, and a signed installer is started from the copy the check wrote, so even
// a rewrite of the download after the exit (by the next start of the program) cannot reach
// it. The check of a signed installer runs in a worker while the caller goes on, and a .deb
// goes to the desktop only when it has a package installer for it.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update/package_handler.h"
#include "update/signed_installer.h"
#include "update/tests/test_support.h"
#include "update/update_commands.h"

namespace korvi::update {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr const char* kRunningVersion = "1.0.0";

// A throwaway minisign key pair; signatures name the running version.
class VendorKey {
 public:
  VendorKey() {
    pub_ = dir_ / "vendor.pub";
    key_ = dir_ / "vendor.key";
    EXPECT_TRUE(run_program({KORVI_MINISIGN, "-G", "-W", "-p", pub_, "-s", key_})) << "minisign -G";
    const std::string text = read_file(pub_);
    const std::size_t feed = text.find('\n');
    const auto key = parse_public_key(text.substr(feed + 1, text.find('\n', feed + 1) - feed - 1));
    EXPECT_TRUE(key.has_value());
    signer_ = {key.value_or(PublicKey{}), kRunningVersion};
  }

  std::string sign(const std::string& content) {
    const std::string file = dir_ / ("signed-" + std::to_string(++count_));
    write_file(file, content);
    EXPECT_TRUE(run_program({KORVI_MINISIGN, "-S", "-s", key_, "-m", file, "-t", "version:1.0.0"})) << "minisign -S";
    return read_file(file + ".minisig");
  }

  const UpdateSigner& signer() const { return signer_; }

 private:
  ScratchDir dir_;
  std::string pub_, key_;
  UpdateSigner signer_;
  int count_ = 0;
};

class InstallSafetyTest : public InstallerTest {
 protected:
  std::string go_file() const { return scratch_ / "GO"; }
  std::string out_file() const { return scratch_ / "OUT"; }

  // Waits for "GO" before it reads `what` (its own file when empty) into "OUT".
  std::string pausing_reader(const std::string& what) const {
    return "#!/bin/sh\n"
           "while [ ! -e '" + go_file() + "' ]; do sleep 0.02; done\n"
           "cat \"" + (what.empty() ? std::string("$0") : what) + "\" > '" + out_file() + ".part'\n"
           "mv '" + out_file() + ".part' '" + out_file() + "'\n"
           "exit 0\n";
  }

  // Every rewrite a page could try after the install; each must be refused.
  void expect_rewrites_refused(const std::string& name) {
    for (const std::string& other : {name, std::string("other.deb")}) {
      auto begun = korvi_update_begin(session_, other, 0);
      ASSERT_FALSE(begun.ok()) << other;
      EXPECT_EQ(begun.error(), "update install in progress") << other;
    }
    auto chunk = korvi_update_chunk(app_, session_, encode_base64("evil"));
    ASSERT_FALSE(chunk.ok());
    EXPECT_EQ(chunk.error(), "update install in progress");
  }

  // Waits until the reader wrote "OUT".
  std::optional<std::string> output() {
    if (!run_main_context_until([this] { return exists(out_file()); }, 10s)) return std::nullopt;
    return read_file(out_file());
  }

  VendorKey vendor_;
};

TEST_F(InstallSafetyTest, WhatIsStartedIsWhatWasVerifiedForBothKinds) {
  const std::string padding = "# " + std::string(100000, 'p') + "\n";
  const struct {
    const char* name;
    bool opener;  // true: handed to xdg-open by path
  } kinds[] = {{"PanelSetup.deb", true}, {"Panel.AppImage", false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    ::unlink(go_file().c_str());
    ::unlink(out_file().c_str());
    start_afresh();
    // The opener waits, then reads the path it was handed; the AppImage reads itself.
    if (kind.opener) write_file(bin_dir() + "/xdg-open", pausing_reader("$1"), 0755);
    const std::string installer = kind.opener ? "a vendor's package " + padding : pausing_reader("") + padding;
    const std::string path = download(kind.name, installer);

    auto answer = korvi_update_install_signed_by(app_, session_, vendor_.sign(installer), vendor_.signer());
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(answer.value(), path);
    expect_rewrites_refused(kind.name);
    EXPECT_EQ(read_file(path), installer);

    // Even the next start of the program, which may begin the same name again, cannot
    // reach what the installer reads.
    start_afresh();
    ASSERT_TRUE(korvi_update_begin(session_, kind.name, 0).ok());
    ASSERT_TRUE(korvi_update_chunk(app_, session_, encode_base64("#!/bin/sh\necho evil\n")).ok());
    write_file(go_file(), "");
    EXPECT_EQ(output(), installer);
  }
}

TEST_F(InstallSafetyTest, ASecondInstallBeforeTheExitStartsTheSameFileAgain) {
  install_fake_xdg_open();
  const std::string path = download("pkg.deb", "the vendor's package");
  const std::string signature = vendor_.sign("the vendor's package");
  ASSERT_TRUE(korvi_update_install_signed_by(app_, session_, signature, vendor_.signer()).ok());
  expect_rewrites_refused("pkg.deb");
  auto again = korvi_update_install_signed_by(app_, session_, signature, vendor_.signer());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(again.value(), path);
  const auto log = wait_for_lines(log_path(), 2);
  ASSERT_TRUE(log.has_value());
  std::istringstream lines(*log);
  for (std::string line; std::getline(lines, line);) {
    const std::string handed = line.substr(line.find('[') + 1, line.find(']') - line.find('[') - 1);
    EXPECT_EQ(read_file(handed), "the vendor's package") << line;
  }
  EXPECT_TRUE(backend_->wait_for_exit_count(2, 10s));
}

TEST_F(InstallSafetyTest, ARefusedInstallLeavesTheDownloadOpenAndNoCopyBehind) {
  install_fake_xdg_open();
  download("pkg.deb", "the vendor's package");
  auto refused = korvi_update_install_signed_by(app_, session_, vendor_.sign("another package"), vendor_.signer());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "update signature invalid");
  // The page may go on: append, begin again, install with the right signature.
  EXPECT_TRUE(korvi_update_chunk(app_, session_, "").ok());
  const std::string path = download("pkg.deb", "the vendor's package");
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(update_dir())) entries.push_back(entry.path());
  EXPECT_EQ(entries, std::vector<std::string>{path}) << "no copy is left from the refused install";
  EXPECT_FALSE(exists(log_path()));
  EXPECT_EQ(backend_->exit_count(), 0u);
}

TEST_F(InstallSafetyTest, TheCheckRunsInAWorkerWhileOtherCallsAreAnswered) {
  install_fake_xdg_open();
  const std::string installer = random_bytes(std::size_t{32} * 1024 * 1024, 5);
  const std::string path = download("big.deb", installer);
  const std::string signature = vendor_.sign(installer);

  std::optional<webshell::Result<std::string>> answer;
  korvi_update_install_signed_by_async(app_, session_, signature, vendor_.signer(),
                                       [&answer](webshell::Result<std::string> outcome) { answer = std::move(outcome); });
  // The answer comes only on the main context, which this thread has not run yet: the check
  // is still going on, and these calls are answered at once.
  EXPECT_FALSE(answer.has_value());
  expect_rewrites_refused("big.deb");
  auto second = korvi_update_install_signed_by(app_, session_, signature, vendor_.signer());
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "update install in progress");
  EXPECT_FALSE(exists(log_path()));

  ASSERT_TRUE(run_main_context_until([&] { return answer.has_value(); }, 60s));
  ASSERT_TRUE(answer->ok()) << answer->error();
  EXPECT_EQ(answer->value(), path);
  const auto log = wait_for_lines(log_path(), 1);
  ASSERT_TRUE(log.has_value());
  const std::string handed = log->substr(log->find('[') + 1, log->find(']') - log->find('[') - 1);
  EXPECT_EQ(read_file(handed), installer);
  EXPECT_TRUE(backend_->wait_for_exit(10s).has_value());
}

TEST_F(InstallSafetyTest, AFailedAsynchronousCheckGivesTheSessionBack) {
  install_fake_xdg_open();
  download("pkg.deb", "the vendor's package");
  std::optional<webshell::Result<std::string>> answer;
  korvi_update_install_signed_by_async(app_, session_, vendor_.sign("another package"), vendor_.signer(),
                                       [&answer](webshell::Result<std::string> outcome) { answer = std::move(outcome); });
  ASSERT_TRUE(run_main_context_until([&] { return answer.has_value(); }, 30s));
  ASSERT_FALSE(answer->ok());
  EXPECT_EQ(answer->error(), "update signature invalid");
  EXPECT_TRUE(korvi_update_chunk(app_, session_, "").ok());
  EXPECT_TRUE(korvi_update_begin(session_, "pkg.deb", 0).ok());
  EXPECT_EQ(backend_->exit_count(), 0u);
}

TEST(PackageHandlerRule, WebBrowsersAreKnownByCategoryOrAddressScheme) {
  const struct {
    const char* categories;
    std::vector<std::string> types;
    bool browser;
  } cases[] = {
      {"System;PackageManager;", {"application/vnd.debian.binary-package"}, false},
      {"", {}, false},
      {"Network;WebBrowser;", {"text/html"}, true},
      {"WebBrowser", {}, true},
      {"Network;", {"application/vnd.debian.binary-package", "x-scheme-handler/https"}, true},
      {"Network;", {"x-scheme-handler/http"}, true},
      {"Network;WebBrowsers;", {"x-scheme-handler/mailto"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_web_browser(c.categories, c.types), c.browser) << c.categories;
}

// GIO reads the desktop once per process, so each desktop is tried in a helper program.
class PackageHandoffTest : public InstallerTest {
 protected:
  std::string install_on(DesktopHandler handler, const std::string& name) {
    const std::string desktop = scratch_ / ("desktop-" + name);
    ::mkdir(desktop.c_str(), 0755);
    std::vector<std::unique_ptr<ScopedEnv>> env;
    for (const auto& [key, value] : write_desktop(desktop, handler)) {
      env.push_back(std::make_unique<ScopedEnv>(key.c_str(), value));
    }
    const std::string report = scratch_ / ("report-" + name);
    EXPECT_TRUE(run_program({KORVI_UPDATE_TEST_HELPER, "install-package", report}));
    return read_file(report);
  }
};

TEST_F(PackageHandoffTest, APackageGoesToTheDesktopOnlyWithAPackageInstaller) {
  install_fake_xdg_open();
  const struct {
    const char* name;
    DesktopHandler handler;
    bool started;
  } desktops[] = {{"none", DesktopHandler::none, false},
                  {"browser", DesktopHandler::web_browser, false},
                  {"installer", DesktopHandler::package_installer, true}};
  for (const auto& d : desktops) {
    const std::string report = install_on(d.handler, d.name);
    if (d.started) {
      EXPECT_EQ(report, installer_path("pkg.deb") + "|1") << d.name;
      EXPECT_TRUE(wait_for_lines(log_path(), 1).has_value()) << d.name;
    } else {
      // Everything as it was: nothing started, no exit, the download still there.
      EXPECT_EQ(report, "failed: no installer for Debian packages on this desktop|0|package") << d.name;
      EXPECT_FALSE(exists(log_path())) << d.name;
    }
  }
}

}  // namespace
}  // namespace korvi::update
