#include "update/tests/test_support.h"

#include <dirent.h>
#include <glib.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "shell/core/spawn.h"
#include "update/update_commands.h"

namespace korvi::update::testing {

void FakeBackend::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  events_.push_back({std::string(event), std::move(payload_json)});
}

void FakeBackend::request_exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exits_.emplace_back(code, Clock::now());
  }
  exit_requested_.notify_all();
}

std::vector<EmittedEvent> FakeBackend::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::size_t FakeBackend::exit_count() const {
  std::lock_guard lock(mutex_);
  return exits_.size();
}

std::optional<std::pair<int, FakeBackend::Clock::time_point>> FakeBackend::wait_for_exit(
    std::chrono::milliseconds timeout) const {
  if (!wait_for_exit_count(1, timeout)) return std::nullopt;
  std::lock_guard lock(mutex_);
  return exits_.front();
}

bool FakeBackend::wait_for_exit_count(std::size_t count, std::chrono::milliseconds timeout) const {
  // The exit timer runs on the default main context, which this thread runs meanwhile.
  return run_main_context_until(
      [this, count] {
        std::lock_guard lock(mutex_);
        return exits_.size() >= count;
      },
      timeout);
}

bool run_main_context_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Wakes at least every 5 ms, so that conditions set by other threads are seen.
    GSource* tick = g_timeout_source_new(5);
    g_source_set_callback(tick, [](gpointer) { return G_SOURCE_REMOVE; }, nullptr, nullptr);
    g_source_attach(tick, nullptr);
    g_main_context_iteration(nullptr, TRUE);
    g_source_destroy(tick);
    g_source_unref(tick);
  }
  return true;
}

ScratchDir::ScratchDir() {
  char pattern[] = "/tmp/korvi-update-test-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);  // does not follow links out of the directory
}

ScopedEnv::ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
  if (const char* old = ::getenv(name)) saved_ = old;
  if (value) {
    ::setenv(name, value->c_str(), 1);
  } else {
    ::unsetenv(name);
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

UpdateTest::UpdateTest() : tmpdir_("TMPDIR", scratch_.path()), saved_umask_(::umask(022)) {}

UpdateTest::~UpdateTest() { ::umask(saved_umask_); }

std::optional<UpdateDownload> UpdateTest::record() {
  std::lock_guard lock(session_.lock);
  return session_.download;
}

InstallerTest::InstallerTest() : path_env_("PATH", scratch_ / "bin" + ":/usr/bin:/bin") {
  ::mkdir(bin_dir().c_str(), 0755);
}

std::string InstallerTest::recorder_script() const {
  return "#!/bin/sh\n"
         "line=\"$#\"\n"
         "for a in \"$@\"; do line=\"$line [$a]\"; done\n"
         "line=\"$line out=$(readlink /proc/$$/fd/1) err=$(readlink /proc/$$/fd/2)\"\n"
         "printf '%s\\n' \"$line\" >> '" + log_path() + "'\n";
}

void InstallerTest::install_fake_xdg_open() const { write_file(bin_dir() + "/xdg-open", recorder_script(), 0755); }

void UpdateTest::start_afresh() {
  std::lock_guard lock(session_.lock);
  session_.download.reset();
  session_.install = InstallState::none;
}

std::string InstallerTest::download(const std::string& name, const std::string& content, std::uint64_t total) {
  // After a started installer the program refuses downloads until its exit; a test that
  // downloads again stands for the next start of the program.
  bool started = false;
  {
    std::lock_guard lock(session_.lock);
    started = session_.install == InstallState::started;
  }
  if (started) start_afresh();
  auto path = korvi_update_begin(session_, name, total);
  EXPECT_TRUE(path.ok()) << path.error();
  const std::size_t half = content.size() / 2;
  EXPECT_TRUE(korvi_update_chunk(app_, session_, encode_base64(content.substr(0, half))).ok());
  EXPECT_TRUE(korvi_update_chunk(app_, session_, encode_base64(content.substr(half))).ok());
  return path.ok() ? path.value() : std::string();
}

std::vector<std::pair<std::string, std::string>> write_desktop(const std::string& root, DesktopHandler handler) {
  const std::string data = root + "/data", config = root + "/config", applications = data + "/applications";
  for (const std::string& dir : {data, config, applications, root + "/system-data", root + "/system-config"}) {
    ::mkdir(dir.c_str(), 0755);
  }
  const auto entry = [&](const std::string& id, const std::string& extra) {
    write_file(applications + "/" + id,
               "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=/bin/true %f\n" + extra);
  };
  std::string chosen;
  switch (handler) {
    case DesktopHandler::none:
      break;
    case DesktopHandler::package_installer:
      entry("korvi-test-installer.desktop", "MimeType=application/vnd.debian.binary-package;\n");
      chosen = "korvi-test-installer.desktop";
      break;
    case DesktopHandler::web_browser:
      entry("korvi-test-browser.desktop",
            "Categories=Network;WebBrowser;\n"
            "MimeType=text/html;x-scheme-handler/http;x-scheme-handler/https;application/vnd.debian.binary-package;\n");
      chosen = "korvi-test-browser.desktop";
      break;
  }
  write_file(config + "/mimeapps.list",
             chosen.empty() ? std::string("[Default Applications]\n")
                            : "[Default Applications]\napplication/vnd.debian.binary-package=" + chosen + "\n");
  return {{"XDG_DATA_HOME", data},
          {"XDG_CONFIG_HOME", config},
          {"XDG_DATA_DIRS", root + "/system-data"},
          {"XDG_CONFIG_DIRS", root + "/system-config"}};
}

bool run_program(const std::vector<std::string>& argv) {
  auto pid = webshell::spawn_process({.program = argv.at(0),
                                      .args = std::vector<std::string>(argv.begin() + 1, argv.end()),
                                      .search_path = false,
                                      .output = webshell::OutputStream::null_device});
  if (!pid) return false;
  auto status = webshell::wait_process(pid.value());
  return status && WIFEXITED(status.value()) && WEXITSTATUS(status.value()) == 0;
}

std::string encode_base64(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift : {18, 12, 6, 0}) text.push_back(kAlphabet[(v >> shift) & 63]);
  }
  if (bytes.size() - i == 1) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8;
    text += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return text;
}

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 engine(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
  return bytes;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void write_file(const std::string& path, const std::string& content, mode_t mode) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
  }
  ::chmod(path.c_str(), mode);
}

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

int mode_of(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int>(status.st_mode & 07777);
}

std::uint64_t size_of(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return 0;
  return static_cast<std::uint64_t>(status.st_size);
}

std::optional<std::string> wait_for_lines(const std::string& path, std::size_t lines,
                                          std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (exists(path)) {
      std::string content = read_file(path);
      if (static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) >= lines) return content;
    }
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::size_t open_descriptor_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace korvi::update::testing
