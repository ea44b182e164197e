// Long runs of page calls through the real web view and the product's dispatcher: they must
// leave no descriptors, no zombie children and no memory behind. The bounds here are leak
// bounds, wide enough for allocator and engine noise; the speed figures are printed, never
// asserted.
#include <gtest/gtest.h>

#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "app/dispatch_command.h"
#include "harness.h"
#include "update/update_session.h"

namespace {

// AddressSanitizer keeps freed memory in quarantine (hundreds of MiB), so resident-memory bounds
// say nothing in such a build; the figures are still printed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false;
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

using e2e::Json;
namespace fs = std::filesystem;

constexpr long kMiB = 1024L * 1024;

// ---- What the process holds, read from /proc ----

// A "Vm...:   1234 kB" line of /proc/self/status, in bytes.
long status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1)) * 1024;
  }
  ADD_FAILURE() << field << " missing from /proc/self/status";
  return 0;
}

// Lowers the peak-RSS mark to the current RSS, so that a peak measured afterwards belongs to
// what follows and not to an earlier test of this process.
bool reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return bool(clear);
}

struct Children {
  int all = 0;
  int zombies = 0;
  int speech_clients = 0;  // the fake spd-say, ended or not
};

Children children_of_this_process() {
  Children found;
  const pid_t self = getpid();
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    if (!std::getline(in, stat)) continue;  // the process has just gone
    // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent != self) continue;
    ++found.all;
    if (state == 'Z') ++found.zombies;
    if (stat.compare(open + 1, close - open - 1, "spd-say") == 0) ++found.speech_clients;
  }
  return found;
}

// "fd -> target" of the open descriptors. Left out: those on /proc and /sys, which the
// engine's memory-pressure monitor opens on its own schedule (meminfo, zoneinfo, the cgroup
// memory files) and keeps, and this listing's own descriptor of /proc/self/fd.
std::map<int, std::string> descriptor_targets() {
  std::map<int, std::string> targets;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = fs::read_symlink(entry.path(), error).string();
    if (!error && (target.rfind("/proc/", 0) == 0 || target.rfind("/sys/", 0) == 0)) continue;
    targets[std::stoi(entry.path().filename())] = error ? "?" : target;
  }
  return targets;
}

int open_descriptors() { return int(descriptor_targets().size()); }

std::string new_descriptors(const std::map<int, std::string>& before) {
  std::string text;
  for (const auto& [fd, target] : descriptor_targets()) {
    auto old = before.find(fd);
    if (old == before.end() || old->second != target) text += " " + std::to_string(fd) + "->" + target;
  }
  return text;
}

double mib(long bytes) { return double(bytes) / double(kMiB); }

// ---- The environment every shell of this program sees ----

// A fake speech client first on PATH (the real `which` still finds it) and a private TMPDIR.
// Set once before any shell starts, because the engine's threads read the environment.
class SoakEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/korvi-soak.XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    work = pattern;
    fs::create_directories(work + "/bin");
    fs::create_directories(work + "/tmp");
    speech_log = work + "/spd-say.log";
    const std::string client = work + "/bin/spd-say";
    // Records its first argument: "-C" for a cancel, "-r" for a speech process.
    std::ofstream(client) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << speech_log << "'\nexit 0\n";
    fs::permissions(client, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    setenv("PATH", (work + "/bin:/usr/bin:/bin").c_str(), 1);
    setenv("TMPDIR", (work + "/tmp").c_str(), 1);
  }
  void TearDown() override {
    if (!work.empty()) fs::remove_all(work);
  }

  static inline std::string work;
  static inline std::string speech_log;
};

[[maybe_unused]] ::testing::Environment* const soak_environment =
    ::testing::AddGlobalTestEnvironment(new SoakEnvironment);

// The real shell with the product's dispatcher and update session, on a loopback page.
class Soak : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.serve_html("/panel", "<!doctype html><meta charset=utf-8><title>soak</title>");
    app_ = std::make_unique<e2e::TestApp>(server_, korvi::app::dispatch_command);
    ASSERT_TRUE(app_->runtime().handle().manage(std::make_shared<korvi::update::UpdateSession>()));
    ASSERT_TRUE(app_->open(webshell::PageLocation::remote(server_.url("/panel"))));
  }

  // Runs `body` in the page; a long run gets a long timeout.
  Json page(const std::string& body, int timeout_ms = 300000) {
    auto result = e2e::run_js(app_->view(), body, nullptr, timeout_ms);
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? result.value() : Json();
  }

  e2e::LoopbackServer server_;
  std::unique_ptr<e2e::TestApp> app_;
};

// `calls` invokes, in turn tts_available, tts_speak without text and tts_speak with a number
// for text; returns how each was answered and the first unexpected answer.
std::string mixed_invokes(int calls) {
  return "const shell = window.__KORVI_SHELL__; const calls = " + std::to_string(calls) + R"(;
    const missing = 'invalid args `text` for command `tts_speak`: command tts_speak missing required key text';
    let available = 0, missingText = 0, wrongType = 0, unexpected = null;
    for (let i = 0; i < calls; i++) {
      try {
        if (i % 3 === 0) {
          const answer = await shell.core.invoke('tts_available');
          if (answer === true) available++; else unexpected = unexpected || ['tts_available', answer];
        } else if (i % 3 === 1) {
          await shell.core.invoke('tts_speak', {});
          unexpected = unexpected || ['tts_speak {} resolved'];
        } else {
          await shell.core.invoke('tts_speak', {text: 5});
          unexpected = unexpected || ['tts_speak {text: 5} resolved'];
        }
      } catch (error) {
        if (i % 3 === 1 && error === missing) missingText++;
        else if (i % 3 === 2 && String(error).startsWith('invalid args `text` for command `tts_speak`: ')) wrongType++;
        else unexpected = unexpected || [i % 3, String(error)];
      }
    }
    return {available, missingText, wrongType, unexpected};)";
}

TEST_F(Soak, TenThousandInvokesLeaveNoDescriptorsAndNoMemoryBehind) {
  const int descriptors_at_start = open_descriptors();
  const Json warm = page(mixed_invokes(1000));
  EXPECT_EQ(warm["unexpected"], nullptr) << warm.dump();

  const int descriptors_before = open_descriptors();
  const auto targets_before = descriptor_targets();
  const long rss_before = status_bytes("VmRSS");
  const auto begun = std::chrono::steady_clock::now();
  const Json run = page(mixed_invokes(10000));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  // Descriptors the engine closes on its own schedule are given the time to go; leaked ones
  // never do.
  e2e::wait_until([&] { return open_descriptors() <= descriptors_before + 4; });
  const int descriptors_after = open_descriptors();
  const long rss_after = status_bytes("VmRSS");

  EXPECT_EQ(run["unexpected"], nullptr) << run.dump();
  EXPECT_EQ(run["available"], 3334);
  EXPECT_EQ(run["missingText"], 3333);
  EXPECT_EQ(run["wrongType"], 3333);
  std::printf("[soak] 10000 invokes in %.2f s (%.0f calls/s); descriptors %d at start, %d after warm-up, %d after; "
              "VmRSS %.1f MiB after warm-up, %.1f MiB after (%+.1f MiB)\n",
              seconds, 10000 / seconds, descriptors_at_start, descriptors_before, descriptors_after, mib(rss_before),
              mib(rss_after), mib(rss_after - rss_before));
  // A leak of one descriptor per call would show thousands; the slack covers the engine's
  // own connections opening or closing meanwhile.
  EXPECT_LE(descriptors_after, descriptors_before + 4) << "new:" << new_descriptors(targets_before);
  // Leak bound, not a speed target: 10 MiB over 10,000 calls is 1 KiB a call, about what one
  // call's message, decoded body and answer take, so keeping any of them would cross it; the
  // engine's caches and the allocator's slack stay around 1 MiB here.
  if (kMemoryIsMeasurable) {
    EXPECT_LT(rss_after - rss_before, 10 * kMiB);
  }
}

TEST_F(Soak, ThousandSpeechRequestsLeaveNoZombiesAndNoDescriptors) {
  const std::string speak = R"(
    const shell = window.__KORVI_SHELL__; let spoken = 0, failed = null;
    for (let i = 0; i < calls; i++) {
      try {
        if (await shell.core.invoke('tts_speak', {text: 'soak ' + i, lang: 'fa-IR', rate: 1.25}) === null) spoken++;
      } catch (error) { failed = failed || String(error); }
    }
    return {spoken, failed};)";
  auto speech_lines = [] {
    std::ifstream log(SoakEnvironment::speech_log);
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  };

  // The first calls may open what the main loop keeps for child watches.
  const Json warm = page("const calls = 20;" + speak);
  EXPECT_EQ(warm["failed"], nullptr) << warm.dump();
  ASSERT_TRUE(e2e::wait_until([&] { return speech_lines() == 40; }, 20000)) << speech_lines();
  // The figures before are taken once the warm-up's clients have ended and been collected.
  ASSERT_TRUE(e2e::wait_until([] { return children_of_this_process().speech_clients == 0; }));

  const int descriptors_before = open_descriptors();
  const auto targets_before = descriptor_targets();
  const Children children_before = children_of_this_process();
  const auto begun = std::chrono::steady_clock::now();
  const Json run = page("const calls = 1000;" + speak);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
  EXPECT_EQ(run["failed"], nullptr) << run.dump();
  EXPECT_EQ(run["spoken"], 1000);
  const Children right_after = children_of_this_process();

  // Every request cancelled once and started one speech process, and all of them have ended.
  ASSERT_TRUE(e2e::wait_until([&] { return speech_lines() == 40 + 2000; }, 30000)) << speech_lines();
  int cancels = 0, speeches = 0;
  {
    std::ifstream log(SoakEnvironment::speech_log);
    for (std::string line; std::getline(log, line);) {
      cancels += line == "-C";
      speeches += line == "-r";
    }
  }
  EXPECT_EQ(cancels, 1020);
  EXPECT_EQ(speeches, 1020);

  // The main loop runs until it has collected the last ones that ended, and their pipes went
  // with them; a client never collected would stay a zombie.
  e2e::wait_until([&] {
    const Children now = children_of_this_process();
    return now.speech_clients == 0 && now.zombies == 0 && open_descriptors() <= descriptors_before + 4;
  });
  const Children after = children_of_this_process();
  const int descriptors_after = open_descriptors();
  std::printf("[soak] 1000 speech requests in %.2f s; children %d (zombies %d) before, %d (zombies %d) right after, "
              "%d (zombies %d) once collected; descriptors %d before, %d after (new:%s)\n",
              seconds, children_before.all, children_before.zombies, right_after.all, right_after.zombies,
              after.all, after.zombies, descriptors_before, descriptors_after,
              new_descriptors(targets_before).c_str());
  EXPECT_EQ(after.zombies, 0);
  EXPECT_LE(descriptors_after, descriptors_before + 4) << "new:" << new_descriptors(targets_before);
}

TEST_F(Soak, OneGibibyteUpdateStreamKeepsMemoryBounded) {
  const std::string tmp = SoakEnvironment::work + "/tmp";
  struct statvfs disk {};
  ASSERT_EQ(statvfs(tmp.c_str(), &disk), 0);
  const unsigned long long free_bytes = (unsigned long long)disk.f_bavail * disk.f_frsize;
  if (free_bytes < 2ull * 1024 * kMiB) {
    GTEST_SKIP() << "needs 2 GiB free under " << tmp << ", has " << free_bytes / kMiB << " MiB";
  }

  const bool peak_reset = reset_peak_rss();
  const long peak_before = status_bytes("VmHWM");
  const long rss_before = status_bytes("VmRSS");
  const int descriptors_before = open_descriptors();
  const auto targets_before = descriptor_targets();

  // One MiB of pseudo-random bytes, encoded once, sent 1024 times.
  const Json run = page(R"(
    const shell = window.__KORVI_SHELL__;
    const chunk = 1024 * 1024, chunks = 1024, total = chunk * chunks;
    const bytes = new Uint8Array(chunk);
    let seed = 2463534242;
    for (let i = 0; i < chunk; i++) { seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5; bytes[i] = seed & 255; }
    let binary = '';
    for (let i = 0; i < chunk; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    const data = btoa(binary);
    let events = 0, last = null;
    await shell.event.listen('korvi://update-progress', e => { events++; last = e.payload; });
    const path = await shell.core.invoke('korvi_update_begin', {filename: 'soak-1gib.deb', total});
    const started = performance.now();
    let received = 0, wrong = null;
    for (let i = 1; i <= chunks; i++) {
      received = await shell.core.invoke('korvi_update_chunk', {data});
      if (received !== i * chunk) { wrong = [i, received]; break; }
    }
    const seconds = (performance.now() - started) / 1000;
    const deadline = performance.now() + 10000;
    while (events < chunks && performance.now() < deadline) await new Promise(r => setTimeout(r, 10));
    return {path, received, wrong, seconds, events, last, encoded: data.length};)");

  // As above: descriptors the engine closes by itself are given the time to go.
  e2e::wait_until([&] { return open_descriptors() <= descriptors_before + 4; });
  const long peak_after = status_bytes("VmHWM");
  const long rss_after = status_bytes("VmRSS");
  const int descriptors_after = open_descriptors();

  const std::uint64_t total = 1024ull * kMiB;
  const std::string path = run.value("path", std::string());
  struct stat file {};
  const bool file_exists = !path.empty() && stat(path.c_str(), &file) == 0;
  if (!path.empty()) std::remove(path.c_str());

  EXPECT_EQ(path, tmp + "/korvi-update/soak-1gib.deb");
  EXPECT_EQ(run["wrong"], nullptr) << run.dump();
  EXPECT_EQ(run["received"], total);
  ASSERT_TRUE(file_exists);
  EXPECT_EQ(std::uint64_t(file.st_size), total);
  EXPECT_EQ(run["events"], 1024);
  EXPECT_EQ(run["last"], Json({{"received", total}, {"total", total}, {"percent", 100}}));

  const double seconds = run.value("seconds", 0.0);
  std::printf("[soak] 1 GiB update stream in 1024 chunks of 1 MiB (%d base64 characters each): %.2f s, %.1f MiB/s; "
              "peak RSS %.1f MiB before, %.1f MiB after (%+.1f MiB%s); VmRSS %.1f -> %.1f MiB; descriptors %d -> %d\n",
              run.value("encoded", 0), seconds, seconds > 0 ? 1024 / seconds : 0.0, mib(peak_before), mib(peak_after),
              mib(peak_after - peak_before), peak_reset ? "" : ", peak not reset beforehand", mib(rss_before),
              mib(rss_after), descriptors_before, descriptors_after);
  // A chunk passes through the process as about 1.4 MiB of JSON text and 1 MiB of bytes;
  // 64 MiB leaves room for the channel's copies while catching any retention of chunks.
  if (kMemoryIsMeasurable) {
    EXPECT_LT(peak_after - peak_before, 64 * kMiB);
  }
  EXPECT_LE(descriptors_after, descriptors_before + 4) << "new:" << new_descriptors(targets_before);
}

}  // namespace
