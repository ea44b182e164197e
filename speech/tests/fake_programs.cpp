/*
 * Puts recording shell scripts in place of the programs the speech commands start, and runs the
 * main loop until those commands answer. A FakePrograms object points PATH at its own bin
 * directory and hands the log path and the chosen modes to the scripts through environment
 * variables. The scripts append NUL-separated records to the log, which read_call_log turns back
 * into argument vectors. The waiting helpers share one polling loop over the default main context.
 * The environment belongs to the whole process, so objects that overlap must end in reverse order
 * to restore it.
 */
#include "speech/tests/fake_programs.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "speech/speech.h"

namespace korvi::speech::testing {
namespace fs = std::filesystem;

namespace {

// The scripts embed these names, not their values, so a mode set after a script was written still
// reaches the next program started.
constexpr const char* kLogVariable = "KORVI_TEST_CALL_LOG";
constexpr const char* kHoldVariable = "KORVI_TEST_HOLD_SECONDS";
constexpr const char* kStallVariable = "KORVI_TEST_CANCEL_RELEASE";
constexpr const char* kWhichDelayVariable = "KORVI_TEST_WHICH_DELAY";
constexpr const char* kCancelDelayVariable = "KORVI_TEST_CANCEL_DELAY";

// Returns the first path this process may execute. The list must not be empty, since the error
// message reads its first entry.
fs::path first_existing(std::initializer_list<const char*> candidates) {
  for (const char* candidate : candidates) {
    if (access(candidate, X_OK) == 0) return candidate;
  }
  throw std::runtime_error(std::string("none of the expected programs exists, e.g. ") + *candidates.begin());
}

// The real `which` is run by path, so the stand-in works whatever PATH holds. A slow one
// records its call at once and answers after its delay.
std::string which_script(const fs::path& real_which, const fs::path& sleep) {
  // `which spd-say` is logged as the three tokens which, 1, spd-say. The final exec replaces the
  // shell, so the caller gets the real program's exit status.
  const std::string delay_var = kWhichDelayVariable;
  return "#!/bin/sh\n"
         "printf '%s\\0' which \"$#\" \"$@\" >>\"$" + std::string(kLogVariable) + "\"\n"
         "[ -n \"$" + delay_var + "\" ] && '" + sleep.string() + "' \"$" + delay_var + "\"\n"
         "exec '" + real_which.string() + "' \"$@\"\n";
}

// Every call is recorded in one write, so calls of overlapping processes never interleave.
// A speaker in hold mode leaves a mark file named after its pid before it records its call;
// `-C` stops all marked speakers and ends only once they have recorded that they stopped
// (or records "still-speaking"). A stalled `-C` first waits until its release file exists
// (at most a minute) and records "released". Only shell built-ins and programs named by path are used,
// since PATH holds nothing else.
std::string client_script(const fs::path& sleep, const fs::path& rm) {
  // The text is the last argument, which the eval fetches. The TERM trap is set before the mark
  // file appears, so a speaker that a cancel can find is ready to record its stop. The sleep runs
  // in the background under `wait` because a shell runs a trap during `wait` but holds it back
  // until a foreground program ends. A cancel polls for vanished marks 500 times at 0.01 s, about
  // 5 seconds, before it records "still-speaking".
  const std::string log_var = kLogVariable;
  const std::string hold_var = kHoldVariable;
  const std::string stall_var = kStallVariable;
  const std::string delay_var = kCancelDelayVariable;
  const std::string s = "'" + sleep.string() + "'";
  const std::string r = "'" + rm.string() + "'";
  return "#!/bin/sh\n"
         "log=\"$" + log_var + "\"\n"
         "if [ \"$1\" != -C ] && [ -n \"$" + hold_var + "\" ]; then\n"
         "  eval \"text=\\${$#}\"\n"
         "  mark=\"$log.speaking.$$\"\n"
         "  holder=\n"
         "  stopped() {\n"
         "    [ -n \"$holder\" ] && kill \"$holder\" 2>/dev/null\n"
         "    printf '%s\\0' stopped 1 \"$text\" >>\"$log\"\n"
         "    " + r + " -f \"$mark\"\n"
         "    exit 0\n"
         "  }\n"
         "  trap stopped TERM\n"
         "  : >\"$mark\"\n"
         "fi\n"
         "printf '%s\\0' spd-say \"$#\" \"$@\" >>\"$log\"\n"
         "if [ \"$1\" = -C ] && [ -n \"$" + stall_var + "\" ]; then\n"
         "  tries=0\n"
         "  while [ ! -e \"$" + stall_var + "\" ] && [ $tries -lt 6000 ]; do\n"
         "    " + s + " 0.01; tries=$((tries + 1))\n"
         "  done\n"
         "  printf '%s\\0' released 0 >>\"$log\"\n"
         "fi\n"
         "if [ \"$1\" = -C ] && [ -n \"$" + delay_var + "\" ]; then\n"
         "  " + s + " \"$" + delay_var + "\"\n"
         "fi\n"
         "if [ \"$1\" = -C ]; then\n"
         "  for mark in \"$log\".speaking.*; do\n"
         "    [ -e \"$mark\" ] && kill -TERM \"${mark##*.}\" 2>/dev/null\n"
         "  done\n"
         "  tries=0\n"
         "  while [ $tries -lt 500 ]; do\n"
         "    set -- \"$log\".speaking.*\n"
         "    [ -e \"$1\" ] || exit 0\n"
         "    " + s + " 0.01; tries=$((tries + 1))\n"
         "  done\n"
         "  printf '%s\\0' still-speaking 0 >>\"$log\"\n"
         "  exit 0\n"
         "fi\n"
         "if [ -n \"$mark\" ]; then\n"
         "  " + s + " \"$" + hold_var + "\" & holder=$!\n"
         "  wait \"$holder\"\n"
         "  " + r + " -f \"$mark\"\n"
         "fi\n"
         "exit 0\n";
}

// Copies the value, since a later setenv may invalidate getenv's pointer. A variable set to an
// empty string stays distinct from an unset one.
std::optional<std::string> current_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TempDir::TempDir() {
  g_autoptr(GError) error = nullptr;
  g_autofree char* made = g_dir_make_tmp("korvi-speech-XXXXXX", &error);
  if (!made) throw std::runtime_error(std::string("cannot create a temporary directory: ") + error->message);
  path_ = made;
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

// The old value is looked up through name_, because `name` has been moved from by then; this needs
// name_ declared before old_.
ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)), old_(current_env(name_)) {
  if (value) {
    setenv(name_.c_str(), value->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (old_) {
    setenv(name_.c_str(), old_->c_str(), 1);
  } else {
    unsetenv(name_.c_str());
  }
}

void write_executable(const fs::path& path, const std::string& content) {
  // Written under another name and renamed, so that a program never sees a half-written file.
  const fs::path partial = path.string() + ".partial";
  {
    // The inner scope closes the file before the rename: Linux refuses to execute a file that is
    // still open for writing.
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out.flush()) throw std::runtime_error("cannot write " + partial.string());
  }
  // The mode is set before the rename, so the program is executable from the moment its final name
  // exists.
  fs::permissions(partial, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  fs::rename(partial, path);
}

// Splits the bytes at NULs first, then groups the tokens by their counts: spd-say, 1, -C becomes
// {"spd-say", "-C"}. A missing log reads as no calls.
std::vector<Invocation> read_call_log(const fs::path& log) {
  std::ifstream in(log, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<std::string> tokens;
  std::size_t start = 0;
  for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    tokens.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  // A tail without its NUL is kept as a visible token, so a partly written record shows up in a
  // comparison.
  if (start != bytes.size()) tokens.push_back("<unterminated: " + bytes.substr(start) + ">");

  std::vector<Invocation> calls;
  for (std::size_t i = 0; i < tokens.size();) {
    Invocation call{tokens[i++]};
    std::size_t count = 0;
    if (i < tokens.size()) {
      std::istringstream number(tokens[i++]);
      number >> count;
    }
    // The second bound ends a record whose count promises more tokens than the log holds.
    for (std::size_t k = 0; k < count && i < tokens.size(); ++k) call.push_back(tokens[i++]);
    calls.push_back(std::move(call));
  }
  return calls;
}

// Members are built in declaration order and destroyed in reverse, so the directory exists before
// the variables name it and the old PATH is back before it is removed.
FakePrograms::FakePrograms()
    : bin_(dir_.path() / "bin"),
      log_(dir_.path() / "calls.log"),
      path_("PATH", (dir_.path() / "bin").string()),
      log_env_(kLogVariable, (dir_.path() / "calls.log").string()) {
  fs::create_directory(bin_);
  fs::create_directory(dir_.path() / "empty");
  write_executable(bin_ / "which", which_script(first_existing({"/usr/bin/which", "/bin/which"}),
                                               first_existing({"/bin/sleep", "/usr/bin/sleep"})));
}

void FakePrograms::install_client() {
  write_executable(bin_ / "spd-say", client_script(first_existing({"/bin/sleep", "/usr/bin/sleep"}),
                                                 first_existing({"/bin/rm", "/usr/bin/rm"})));
}

// The file is executable, so `which` reports it, but exec fails on the missing interpreter.
void FakePrograms::install_broken_client() {
  write_executable(bin_ / "spd-say", "#!/nonexistent/interpreter\n");
}

void FakePrograms::remove_client() { fs::remove(bin_ / "spd-say"); }

// Overwrites PATH directly; path_ still holds the value from before construction and restores it
// at the end.
void FakePrograms::hide_which() { setenv("PATH", (dir_.path() / "empty").c_str(), 1); }

// On a second call, emplace first destroys the earlier ScopedEnv, which restores the original
// value, so the new one saves that and not the previous mode.
void FakePrograms::hold_speech(int seconds) { hold_env_.emplace(kHoldVariable, std::to_string(seconds)); }

void FakePrograms::stall_cancels() { stall_env_.emplace(kStallVariable, (dir_.path() / "release").string()); }

void FakePrograms::slow_which(int seconds) { which_delay_env_.emplace(kWhichDelayVariable, std::to_string(seconds)); }

void FakePrograms::slow_cancels(int seconds) {
  cancel_delay_env_.emplace(kCancelDelayVariable, std::to_string(seconds));
}

// The release file stays, so later stalled cancels pass at once, each still recording "released".
void FakePrograms::release_cancels() { std::ofstream(dir_.path() / "release").flush(); }

// The scripts append with >>, which creates the log again on the next call.
void FakePrograms::clear_calls() { fs::remove(log_); }

std::vector<Child> children() {
  const pid_t self = getpid();
  std::vector<Child> found;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat_file(entry.path() / "stat");
    std::string stat;
    if (!std::getline(stat_file, stat)) continue;  // gone meanwhile
    // "pid (comm) state ppid ...": comm may hold anything, so parse after its last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // For "42 (a) b) S 7 ..." the rest is " S 7 ...", giving state S and parent 7.
    std::istringstream rest(stat.substr(close + 1));
    char state = '?';
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == self) found.push_back(Child{static_cast<pid_t>(std::stol(name)), state});
  }
  return found;
}

std::size_t zombie_count() {
  std::size_t zombies = 0;
  for (const Child& child : children()) zombies += child.state == 'Z';
  return zombies;
}

namespace {

// Runs pending main loop work without blocking, then tests `done`, then the deadline, so the
// condition is tested at least once even with a zero timeout. A callback that blocks can overrun
// the deadline.
template <class Done>
bool iterate_until(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

// Zombies count as children too, so success means that each child has been waited for, not merely
// that it exited.
bool reap_all_children(std::chrono::milliseconds timeout) {
  return iterate_until([] { return children().empty(); }, timeout);
}

bool wait_for_calls(const FakePrograms& programs, std::size_t count, std::chrono::milliseconds timeout) {
  return iterate_until([&] { return programs.calls().size() >= count; }, timeout);
}

namespace {

// One command's answer, shared with its callback, which may come after the waiting gave up.
template <class T>
struct Answer {
  // A separate flag is needed because a default value, such as false, is also a possible answer.
  bool answered = false;
  T value{};
};

template <class T>
std::shared_ptr<Answer<T>> new_answer() {
  return std::make_shared<Answer<T>>();
}

template <class T>
T take(const std::shared_ptr<Answer<T>>& answer, const char* command) {
  if (!iterate_until([&] { return answer->answered; }, std::chrono::minutes(1)))
    throw std::runtime_error(std::string(command) + " gave no answer within a minute");
  return answer->value;
}

}  // namespace

webshell::Status speak_now(const std::string& text, const std::optional<std::string>& lang, float rate) {
  auto answer = std::make_shared<Answer<webshell::Status>>();
  tts_speak(text, lang, rate, [answer](webshell::Status status) {
    answer->value = std::move(status);
    answer->answered = true;
  });
  return take(answer, "tts_speak");
}

// The bool only fills the template parameter; just the flag matters here.
void stop_now() {
  auto answer = new_answer<bool>();
  tts_stop([answer] { answer->answered = true; });
  (void)take(answer, "tts_stop");
}

// A cached answer sets the flag before tts_available returns, and take then succeeds on its first
// test.
bool available_now() {
  auto answer = new_answer<bool>();
  tts_available([answer](bool available) {
    answer->value = available;
    answer->answered = true;
  });
  return take(answer, "tts_available");
}

// The count includes the descriptor that the directory listing itself holds open, so compare
// results with each other rather than with an absolute number.
std::size_t open_fd_count() {
  std::size_t count = 0;
  for ([[maybe_unused]] const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

}  // namespace korvi::speech::testing
